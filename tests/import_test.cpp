// The import walk in memory: images from a table, the output into a vector.
#include "import/import.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>

#include "container/zorv.h"
#include "dds/dds_maker.h"
#include "support/container_builder.h"
#include "support/hostile_containers.h"
#include "support/recording_output.h"
#include "texture/reduce.h"

namespace rezirod::test {
namespace {

using Pixels = std::vector<std::uint8_t>;
using Images = std::map<std::string, Pixels>;

// What extraction gives for every texture of `container`, by DDS name.
Images Extract(const Bytes& container) {
    RecordingOutput out;
    CZorv zorv(out);
    MemorySource source(container);
    zorv.Walk(source);
    Images pixels;
    for (const auto& [name, image] : out.images)
        pixels[name] =
            Pixels(image.end() - static_cast<std::ptrdiff_t>(kPixelBufferSize), image.end());
    return pixels;
}

class TableImages final : public ImageSource {
public:
    TableImages() = default;
    // The tables, with a lock of its own.
    TableImages(const TableImages& other)
        : ImageSource(), reads(other.reads), files(other.files), errors(other.errors) {}
    // Asked from several threads at once by an import on more than one.
    ImageFound Find(const std::string& name, ImageBuffers& buffers, std::string& line) override {
        const std::lock_guard<std::mutex> guard(m_mutex);
        ++reads[name];
        if (const auto e = errors.find(name); e != errors.end()) {
            line = e->second;
            return ImageFound::kError;
        }
        const auto f = files.find(name);
        if (f == files.end()) return ImageFound::kNone;
        // As FolderImages gives them: a DDS name as a file whose bytes are
        // the pixels, a PNG name as pixels decoded.
        ByteBuffer& into = name.ends_with(".dds") ? buffers.file : buffers.pixels;
        if (!into.Reserve(kPixelBufferSize)) return ImageFound::kError;
        std::copy(f->second.begin(), f->second.end(), into.data());
        buffers.at = into.data();
        return ImageFound::kPixels;
    }
    std::map<std::string, int> reads;  // how often each name was asked for
    Images files;
    std::map<std::string, std::string> errors;

private:
    std::mutex m_mutex;
};

class VectorSink final : public ByteSink {
public:
    bool Write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        if (failAfter && out.size() + bytes.size() > *failAfter) {
            reason = "refused by the test";
            return false;
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    }
    Bytes out;
    std::optional<std::size_t> failAfter;
};

class Lines final : public LineSink {
public:
    void Diagnose(std::string_view line) override { lines.emplace_back(line); }
    std::string All() const {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }
    std::vector<std::string> lines;
};

struct Outcome {
    bool ok = false;
    Bytes out;
    std::vector<ReencodedTexture> reencoded;
    std::string lines;
};

Outcome Import(const Bytes& container, TableImages& images, bool newPalette = false) {
    VectorSink sink;
    Lines lines;
    ContainerImport import(images, sink, lines, ImportOptions{newPalette});
    MemorySource source(container);
    Outcome o;
    o.ok = import.Run(source, "in.bin", "out.bin");
    o.out = sink.out;
    o.reencoded = import.Reencoded();
    o.lines = lines.All();
    return o;
}

// Three chunks (two textures, none, three), padding that is not zero, and
// bytes after the last chunk's end inside its padding.
Bytes MultiChunkContainer() {
    ContainerBuilder b;
    b.AddChunk(ChunkBuilder()
                   .AddTexture(RandomTexture(1))
                   .AddTexture(RandomTexture(2))
                   .Terminate()
                   .Build());
    b.AddChunk(EmptyChunk(100));
    b.AddChunk(ChunkBuilder()
                   .AddTexture(RandomTexture(3))
                   .AddTexture(RandomTexture(4))
                   .AddTexture(RandomTexture(5))
                   .Build());  // no terminator: the entries fill the chunk
    Bytes bytes = b.bytes();
    bytes.resize(bytes.size() - 4);  // the file ends inside the last chunk's padding
    for (std::size_t i = 0; i < bytes.size(); i += 4099)
        if (bytes[i] == 0) bytes[i] = 0xA5;  // some of it in padding and unused words
    return bytes;
}

// The pixel at (x, y) set to the colour of another pixel of the same image,
// so that the edit stays within the palette.
Pixels Recoloured(Pixels pixels, std::size_t x, std::size_t y, std::size_t fromX,
                  std::size_t fromY) {
    for (std::size_t b = 0; b < 4; ++b)
        pixels[(y * 512 + x) * 4 + b] = pixels[(fromY * 512 + fromX) * 4 + b];
    return pixels;
}

// The first pixel given the colour of the first pixel that differs from it.
Pixels Edited(const Pixels& pixels) {
    for (std::size_t i = 1; i < kTexelCount; ++i)
        if (!std::equal(&pixels[0], &pixels[4], &pixels[i * 4]))
            return Recoloured(pixels, 0, 0, i % 512, i / 512);
    return {};
}

TEST(Import, NoEditGivesTheContainerBackByteForByte) {
    const Bytes container = MultiChunkContainer();
    const Images extracted = Extract(container);
    ASSERT_EQ(extracted.size(), 5u);
    // No image at all; images equal to the extraction in either form or both.
    for (int form = 0; form < 4; ++form) {
        TableImages images;
        for (const auto& [name, pixels] : extracted) {
            const std::string png = name.substr(0, name.size() - 3) + "png";
            if (form & 1) images.files[name] = pixels;
            if (form & 2) images.files[png] = pixels;
        }
        const Outcome o = Import(container, images);
        ASSERT_TRUE(o.ok) << o.lines;
        EXPECT_EQ(o.out, container) << "form " << form;
        EXPECT_TRUE(o.reencoded.empty());
        EXPECT_EQ(o.lines, "");
    }
}

TEST(Import, EditsComeBackFromTheOutputAndNothingElseChanges) {
    const Bytes container = MultiChunkContainer();
    const Images extracted = Extract(container);
    for (const bool newPalette : {false, true}) {
        TableImages images;
        const Pixels a = Recoloured(extracted.at("zorv_img_0_1.dds"), 7, 9, 300, 200);
        const Pixels b = Recoloured(extracted.at("zorv_img_2_2.dds"), 511, 0, 0, 511);
        images.files["zorv_img_0_1.png"] = a;
        images.files["zorv_img_2_2.dds"] = b;
        images.files["zorv_img_2_0.dds"] = extracted.at("zorv_img_2_0.dds");
        const Outcome o = Import(container, images, newPalette);
        ASSERT_TRUE(o.ok) << o.lines;
        ASSERT_EQ(o.out.size(), container.size());
        ASSERT_EQ(o.reencoded.size(), 2u);
        EXPECT_EQ(o.reencoded[0].name, "zorv_img_0_1.png");
        EXPECT_EQ(o.reencoded[1].name, "zorv_img_2_2.dds");

        Images expected = extracted;
        expected["zorv_img_0_1.dds"] = a;
        expected["zorv_img_2_2.dds"] = b;
        if (newPalette) {
            // Random colours have odd alphas below 255: they come back rounded
            // up. Clear ones come back as index 0, the zero pixel.
            for (Pixels* p : {&expected["zorv_img_0_1.dds"], &expected["zorv_img_2_2.dds"]})
                for (std::size_t i = 3; i < p->size(); i += 4)
                    if ((*p)[i] == 0)
                        std::fill_n(&(*p)[i - 3], 3, std::uint8_t{0});
                    else if ((*p)[i] % 2 && (*p)[i] != 255)
                        ++(*p)[i];
        }
        EXPECT_EQ(Extract(o.out), expected) << "new palette " << newPalette;

        // Only the edited entries' index blocks (and with a new palette their
        // palettes) differ: bytes 32 + 263,496 + 248 on in chunk 0, and so on.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < container.size(); ++i)
            if (o.out[i] != container[i]) {
                ++changed;
                const std::size_t chunkAt = i < 530432 ? 0 : 530432;  // chunk 2 starts there
                const std::size_t c = (i - chunkAt - 32) % kPlainEntrySize;
                EXPECT_TRUE((c >= 248 && c < 248 + kIndexBlockSize) ||
                            (newPalette && c >= 248 + kIndexBlockSize + 80))
                    << "byte " << i << " changed";
            }
        EXPECT_GT(changed, 0u);
    }
}

TEST(Import, BothFormsOfOneTexture) {
    const Bytes container =
        ContainerBuilder().AddChunk(ChunkBuilder().AddTexture(RandomTexture(9)).Build()).bytes();
    const Pixels same = Extract(container).at("zorv_img_0_0.dds");
    const Pixels editA = Recoloured(same, 1, 1, 2, 2);
    const Pixels editB = Recoloured(same, 5, 5, 2, 2);
    struct Case {
        std::optional<Pixels> dds, png;
        const char* reencoded;  // nullptr: unchanged; "": refused
    };
    const Case cases[] = {
        {same, same, nullptr},
        {same, editA, "zorv_img_0_0.png"},
        {editA, same, "zorv_img_0_0.dds"},
        {editA, editA, "zorv_img_0_0.dds"},
        {editA, std::nullopt, "zorv_img_0_0.dds"},
        {std::nullopt, editB, "zorv_img_0_0.png"},
        {editA, editB, ""},
    };
    for (const Case& c : cases) {
        TableImages images;
        if (c.dds) images.files["zorv_img_0_0.dds"] = *c.dds;
        if (c.png) images.files["zorv_img_0_0.png"] = *c.png;
        const Outcome o = Import(container, images);
        if (c.reencoded && !*c.reencoded) {
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.lines,
                      "'zorv_img_0_0.dds' and 'zorv_img_0_0.png' both differ from the texture and "
                      "from each other; remove the one that is not the edit\n");
            continue;
        }
        ASSERT_TRUE(o.ok) << o.lines;
        if (!c.reencoded) {
            EXPECT_TRUE(o.reencoded.empty());
            EXPECT_EQ(o.out, container);
        } else {
            ASSERT_EQ(o.reencoded.size(), 1u);
            EXPECT_EQ(o.reencoded[0].name, c.reencoded);
        }
    }
}

// Entries that share bytes, built by hand: a chunk whose entry 0 has
// E = 0x4013C, so that its successor starts on its palette's first colour
// (which the CSM1 exchange leaves in place).
Bytes SharingChunk(bool secondEntry) {
    const std::size_t c1 = 0x4013C + 12;
    Bytes chunk(32 + c1 + (secondEntry ? kPlainEntrySize : kPaletteSize), 0);
    PutLe32(chunk, 4, static_cast<std::uint32_t>(chunk.size() - 12));
    PutLe32(chunk, 32, 0x4013C);
    for (std::size_t i = 0; i < kIndexBlockSize; ++i)
        chunk[32 + 248 + i] = static_cast<std::uint8_t>(i % 7);
    for (std::size_t i = 4; i < kPaletteSize; ++i)
        chunk[32 + c1 + i] = static_cast<std::uint8_t>(i);
    if (secondEntry) PutLe32(chunk, 32 + c1, kPlainEntryWord);
    return chunk;
}

// Entry 0's palette (E's upper half 0) lies inside its own index block; the
// zero word 112 bytes on ends the entries.
Bytes SelfSharingChunk() {
    Bytes chunk(32 + 248 + kIndexBlockSize, 0);
    PutLe32(chunk, 4, static_cast<std::uint32_t>(chunk.size() - 12));
    PutLe32(chunk, 32, 100);
    for (std::size_t i = 0; i < kIndexBlockSize; ++i)
        chunk[32 + 248 + i] = static_cast<std::uint8_t>(i % 5 + 1);
    return chunk;
}

TEST(Import, EntriesThatShareBytesAreRefusedAsTargetsOnly) {
    struct Case {
        const char* name;
        Bytes chunk;
        std::string edited;
        std::string says;
    };
    const Case cases[] = {
        {"palette holds the next entry word", SharingChunk(true), "zorv_img_0_0.dds",
         "cannot import 'zorv_img_0_0.dds': chunk 0 entry 0: its palette shares bytes with "
         "entry 1's entry word, so editing it would change another texture\n"},
        {"index block on another's palette", SharingChunk(true), "zorv_img_0_1.dds",
         "cannot import 'zorv_img_0_1.dds': chunk 0 entry 1: its index block shares bytes with "
         "entry 0's palette, so editing it would change another texture\n"},
        {"palette holds the end word", SharingChunk(false), "zorv_img_0_0.dds",
         "cannot import 'zorv_img_0_0.dds': chunk 0 entry 0: its palette shares bytes with the "
         "word that ends the chunk's entries, so editing it would change another texture\n"},
        {"palette inside its own index block", SelfSharingChunk(), "zorv_img_0_0.dds",
         "cannot import 'zorv_img_0_0.dds': chunk 0 entry 0 keeps its palette inside its own "
         "index block, so the two cannot be stored apart\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes container = ContainerBuilder().AddChunk(c.chunk).bytes();
        const Images extracted = Extract(container);
        ASSERT_TRUE(extracted.count(c.edited));
        TableImages unedited;
        for (const auto& [name, pixels] : extracted) unedited.files[name] = pixels;
        const Outcome same = Import(container, unedited);
        ASSERT_TRUE(same.ok) << same.lines;
        EXPECT_EQ(same.out, container);

        TableImages images = unedited;
        images.files[c.edited] = Edited(extracted.at(c.edited));
        ASSERT_NE(images.files[c.edited], extracted.at(c.edited));
        const Outcome o = Import(container, images);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.lines, c.says);
        EXPECT_TRUE(o.reencoded.empty());
    }
}

// The same two textures in a chunk of their own, whose entries share no
// bytes (read apart and written from memory), and followed by entries that
// share bytes (read in place, as extraction does, and written from the input
// again): the same edits give the same bytes in both.
TEST(Import, ChunksWithAndWithoutSharedBytesGiveTheSameEdits) {
    const Texture t1 = RandomTexture(21), t2 = RandomTexture(22);
    const Bytes sharing = SharingChunk(true);
    const Bytes tail(sharing.begin() + 32, sharing.end());
    const Bytes apart = ChunkBuilder().AddTexture(t1).AddTexture(t2).Terminate().Build();
    const Bytes inPlace = ChunkBuilder().AddTexture(t1).AddTexture(t2).Add(tail).Build();
    const Bytes container = ContainerBuilder().AddChunk(apart).AddChunk(inPlace).bytes();
    const std::size_t second = (apart.size() + 2047) / 2048 * 2048;  // chunk 1's offset
    const Images extracted = Extract(container);
    ASSERT_EQ(extracted.size(), 6u);
    const Pixels a = Recoloured(extracted.at("zorv_img_0_0.dds"), 3, 4, 400, 500);
    const Pixels b = Recoloured(extracted.at("zorv_img_0_1.dds"), 0, 511, 511, 0);
    // The first edit of each chunk a DDS file and the second a PNG, and the
    // other way round; each with either palette.
    for (const int variant : {0, 1, 2, 3}) {
        const bool newPalette = (variant & 1) != 0;
        const bool pngFirst = (variant & 2) != 0;
        SCOPED_TRACE(newPalette ? "new palette" : "palette kept");
        SCOPED_TRACE(pngFirst ? "PNG first" : "DDS first");
        const std::string firstEdit = pngFirst ? "_0.png" : "_0.dds";
        const std::string secondEdit = pngFirst ? "_1.dds" : "_1.png";
        TableImages images;
        for (const char* chunk : {"0", "1"}) {
            images.files[std::string("zorv_img_") + chunk + firstEdit] = a;
            images.files[std::string("zorv_img_") + chunk + secondEdit] = b;
        }
        const Outcome o = Import(container, images, newPalette);
        ASSERT_TRUE(o.ok) << o.lines;
        ASSERT_EQ(o.out.size(), container.size());
        ASSERT_EQ(o.reencoded.size(), 4u);
        // Both textures' entries, byte for byte the same in the two chunks.
        const auto entries = [&](const Bytes& bytes, std::size_t at) {
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(at + 32);
            return Bytes(from, from + static_cast<std::ptrdiff_t>(2 * kPlainEntrySize));
        };
        EXPECT_EQ(entries(o.out, 0), entries(o.out, second));
        EXPECT_NE(entries(o.out, 0), entries(container, 0));
        // Everything else as it was.
        Bytes rest = o.out, restIn = container;
        for (const std::size_t at : {std::size_t{0}, second})
            for (std::size_t i = at + 32; i < at + 32 + 2 * kPlainEntrySize; ++i)
                rest[i] = restIn[i] = 0;
        EXPECT_EQ(rest, restIn);
        // A chunk read apart encodes each edit from its image as compared:
        // every image was read once. In a chunk arranged in place the first
        // edit was kept, a DDS file's own bytes or a PNG's decoded pixels;
        // the second was read once more for its encoding.
        EXPECT_EQ(images.reads["zorv_img_0" + firstEdit], 1);
        EXPECT_EQ(images.reads["zorv_img_0" + secondEdit], 1);
        EXPECT_EQ(images.reads["zorv_img_1" + firstEdit], 1);
        EXPECT_EQ(images.reads["zorv_img_1" + secondEdit], 2);
        if (!newPalette) {
            const Images again = Extract(o.out);
            EXPECT_EQ(again.at("zorv_img_0_0.dds"), a);
            EXPECT_EQ(again.at("zorv_img_1_1.dds"), b);
            EXPECT_EQ(again.at("zorv_img_1_2.dds"), extracted.at("zorv_img_1_2.dds"));
        }
    }
}

// A pixel of alpha 0 is clear whatever its RGB: it matches extraction's
// pixel where that is clear too and keeps its index there, and takes index 0
// elsewhere; a new palette gives clear pixels no slot.
TEST(Import, ClearPixelsAreClearWhateverTheirRgb) {
    Texture t = RandomTexture(21);
    // A quarter of the colours clear, their RGB left random: hidden colours.
    for (std::size_t k = 1; k < 256; k += 4) t.palette[k * 4 + 3] = 0;
    const Bytes container =
        ContainerBuilder().AddChunk(ChunkBuilder().AddTexture(t).Build()).bytes();
    const Pixels extracted = Extract(container).at("zorv_img_0_0.dds");
    const auto hiddenAs = [&](std::uint8_t value) {
        Pixels p = extracted;
        for (std::size_t i = 0; i < kTexelCount; ++i)
            if (p[i * 4 + 3] == 0) std::fill_n(&p[i * 4], 3, value);
        return p;
    };
    // The first opaque pixel, erased with its RGB kept, as an eraser leaves it.
    std::size_t opaque = 0;
    while (extracted[opaque * 4 + 3] != 255) ++opaque;
    Pixels erased = hiddenAs(0);
    erased[opaque * 4 + 3] = 0;
    Pixels erasedBack = extracted;
    std::fill_n(&erasedBack[opaque * 4], 4, std::uint8_t{0});

    struct Case {
        const char* what;
        Pixels image;
        bool newPalette;
        bool edit;
        Pixels expected;  // extraction of the output
    };
    const Case cases[] = {
        {"hidden RGB zeroed, as a PNG export does", hiddenAs(0), false, false, extracted},
        {"hidden RGB changed", hiddenAs(0x77), false, false, extracted},
        {"with --new-palette too", hiddenAs(0x33), true, false, extracted},
        {"an erased pixel takes index 0, hidden colours stay", erased, false, true, erasedBack},
    };
    for (const Case& c : cases) {
        TableImages images;
        images.files["zorv_img_0_0.png"] = c.image;
        const Outcome o = Import(container, images, c.newPalette);
        ASSERT_TRUE(o.ok) << c.what << ": " << o.lines;
        EXPECT_EQ(o.reencoded.size(), c.edit ? 1u : 0u) << c.what;
        if (!c.edit) {
            EXPECT_EQ(o.out, container) << c.what;
        }
        EXPECT_EQ(Extract(o.out).at("zorv_img_0_0.dds"), c.expected) << c.what;
    }

    // A new palette: 64 clear colours of other RGB would make 256 colours;
    // clear pixels take no slot, so the edit fits, every one of them index 0.
    TableImages images;
    images.files["zorv_img_0_0.dds"] = erased;
    const Outcome o = Import(container, images, true);
    ASSERT_TRUE(o.ok) << o.lines;
    Pixels cleared = erasedBack;
    for (std::size_t i = 0; i < kTexelCount; ++i)
        if (cleared[i * 4 + 3] == 0) std::fill_n(&cleared[i * 4], 4, std::uint8_t{0});
    EXPECT_EQ(Extract(o.out).at("zorv_img_0_0.dds"), cleared);
}

TEST(Import, APixelOutsideThePaletteIsRefusedWithItsPosition) {
    Texture t = RandomTexture(4);
    for (std::size_t k = 0; k < 256; ++k) {
        t.palette[k * 4] = 0;       // no colour has red 1
        t.palette[k * 4 + 3] |= 1;  // and none is clear: 256 colours with the new one
    }
    const Bytes container =
        ContainerBuilder().AddChunk(ChunkBuilder().AddTexture(t).Build()).bytes();
    Pixels edited = Extract(container).at("zorv_img_0_0.dds");
    for (const std::size_t x : {40u, 41u, 300u}) {
        edited[(3 * 512 + x) * 4 + 0] = 10;  // blue
        edited[(3 * 512 + x) * 4 + 1] = 20;
        edited[(3 * 512 + x) * 4 + 2] = 1;  // red
        edited[(3 * 512 + x) * 4 + 3] = 255;
    }
    TableImages images;
    images.files["zorv_img_0_0.png"] = edited;
    const Outcome o = Import(container, images);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.lines,
              "cannot import 'zorv_img_0_0.png': 3 pixels have a colour that the texture's palette "
              "does not hold, the first at x 40, y 3 (red 1, green 20, blue 10, alpha 255); give "
              "--reduce to bring the image within 255 colours (--reduce=edits keeps every "
              "unedited pixel as it is), or --new-palette to store a new palette\n");
    // The same image with a new palette: too many colours for one.
    const Outcome n = Import(container, images, true);
    EXPECT_FALSE(n.ok);
    EXPECT_NE(n.lines.find("cannot import 'zorv_img_0_0.png': a new palette holds 255 colours "
                           "besides clear, the image has 256;"),
              std::string::npos)
        << n.lines;
}

// A chunk's problems come in one order however it is read: what the
// comparisons of its images say first, in entry order, then what the
// encodings of its edits say. Here the first entry's edit cannot be encoded
// and the second entry's image cannot be read.
TEST(Import, AChunksComparisonsSpeakBeforeItsEncodings) {
    Texture t = RandomTexture(4);
    for (std::size_t k = 0; k < 256; ++k) {
        t.palette[k * 4] = 0;  // no colour has red 1
        t.palette[k * 4 + 3] |= 1;
    }
    const Bytes container =
        ContainerBuilder().AddChunk(ChunkBuilder().AddTexture(t).AddTexture(t).Build()).bytes();
    Pixels edited = Extract(container).at("zorv_img_0_0.dds");
    edited[(3 * 512 + 40) * 4 + 2] = 1;  // red 1
    TableImages images;
    images.files["zorv_img_0_0.dds"] = edited;
    images.errors["zorv_img_0_1.png"] = "cannot read 'zorv_img_0_1.png': not a PNG file";
    const Outcome o = Import(container, images);
    EXPECT_FALSE(o.ok);
    ASSERT_EQ(o.lines.find("cannot read 'zorv_img_0_1.png': not a PNG file\n"
                           "cannot import 'zorv_img_0_0.dds': 1 pixel"),
              0u)
        << o.lines;
    EXPECT_EQ(std::count(o.lines.begin(), o.lines.end(), '\n'), 2) << o.lines;
}

TEST(Import, ProblemsOfImagesAndOfTheOutputAreReportedAndFail) {
    const Bytes container = MultiChunkContainer();
    const Images extracted = Extract(container);
    TableImages images;
    images.errors["zorv_img_2_1.dds"] = "cannot read 'zorv_img_2_1.dds': truncated";
    images.errors["zorv_img_0_0.png"] = "cannot read 'zorv_img_0_0.png': not a PNG file";
    const Outcome o = Import(container, images);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.lines,
              "cannot read 'zorv_img_0_0.png': not a PNG file\n"
              "cannot read 'zorv_img_2_1.dds': truncated\n");

    TableImages none;
    VectorSink sink;
    sink.failAfter = 300000;
    Lines lines;
    ContainerImport import(none, sink, lines, ImportOptions{});
    MemorySource source(container);
    EXPECT_FALSE(import.Run(source, "in.bin", "out.bin"));
    EXPECT_EQ(lines.All(), "cannot write 'out.bin': refused by the test\n");
}

TEST(Import, DamagedContainersAreRefusedWhole) {
    int small = 0;
    for (const HostileCase& c : HostileCases()) {
        if (c.status == 0 || c.file.size > (64u << 20)) continue;
        ++small;
        SCOPED_TRACE(c.name);
        const Bytes container = c.file.Flatten();
        TableImages images;  // no edits at all: the damage alone refuses
        const Outcome o = Import(container, images);
        EXPECT_FALSE(o.ok);
        EXPECT_NE(o.lines.find(c.says), std::string::npos) << o.lines;
    }
    EXPECT_GE(small, 5);
}

// A container of more than 4 GiB that is mostly hole, as a source that makes
// its bytes on demand: zeros, and the pieces that are not.
class SparseSource final : public ByteSource {
public:
    std::uint64_t Size() const override { return size; }
    ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst, std::string&) override {
        if (offset > size || dst.size() > size - offset) return ReadStatus::kShort;
        std::fill(dst.begin(), dst.end(), std::uint8_t{0});
        for (const auto& [at, bytes] : pieces) {
            const std::uint64_t from = std::max(at, offset);
            const std::uint64_t to = std::min(at + bytes.size(), offset + dst.size());
            if (from < to)
                std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from - at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(to - at),
                          dst.begin() + static_cast<std::ptrdiff_t>(from - offset));
        }
        return ReadStatus::kOk;
    }
    // Adds a chunk at the end, padded to 2,048 bytes; returns its offset.
    std::uint64_t Add(const Bytes& chunk) {
        const std::uint64_t at = size;
        pieces.emplace_back(at, chunk);
        size += (chunk.size() + 2047) / 2048 * 2048;
        return at;
    }
    // Empty chunks of 8 MiB (their head alone written) up to `offset`.
    void FillTo(std::uint64_t offset) {
        while (size < offset) {
            const std::uint64_t length = std::min<std::uint64_t>(8u << 20, offset - size);
            Bytes head(36, 0);
            PutLe32(head, 4, static_cast<std::uint32_t>(length - 12));
            pieces.emplace_back(size, head);
            size += (length + 2047) / 2048 * 2048;
        }
    }
    std::uint64_t size = 0;
    std::vector<std::pair<std::uint64_t, Bytes>> pieces;
};

// Checks the output against the source as it streams by, keeping only the
// bytes of one window.
class CheckingSink final : public ByteSink {
public:
    CheckingSink(SparseSource& source, std::uint64_t windowAt, std::uint64_t windowSize)
        : m_source(source), m_windowAt(windowAt), m_windowSize(windowSize) {}
    bool Write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        Bytes expected(bytes.size());
        if (m_source.ReadAt(m_at, expected, reason) != ReadStatus::kOk) return false;
        // The part inside the window is kept; the rest must be the source's.
        const std::uint64_t end = m_at + bytes.size();
        const std::uint64_t from = std::clamp(m_windowAt, m_at, end);
        const std::uint64_t to = std::clamp(m_windowAt + m_windowSize, m_at, end);
        const auto at = [&](std::uint64_t offset) {
            return static_cast<std::size_t>(offset - m_at);
        };
        if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at(from)),
                        expected.begin()) ||
            !std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at(to)), bytes.end(),
                        expected.begin() + static_cast<std::ptrdiff_t>(at(to))))
            ++outsideChanged;
        window.insert(window.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at(from)),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at(to)));
        m_at += bytes.size();
        return true;
    }
    std::uint64_t written() const { return m_at; }
    Bytes window;
    std::uint64_t outsideChanged = 0;

private:
    SparseSource& m_source;
    std::uint64_t m_at = 0, m_windowAt, m_windowSize;
};

TEST(Import, AContainerPastFourGiBIsWalkedAndWrittenWithEditsPastIt) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    SparseSource source;
    source.Add(ChunkBuilder().AddTexture(RandomTexture(41)).Terminate().Build());
    source.FillTo(4 * kGiB + 8192);
    const Bytes last = ChunkBuilder().AddTexture(RandomTexture(42)).Terminate().Build();
    const std::uint64_t lastAt = source.Add(last);
    ASSERT_GT(lastAt, 4 * kGiB);
    const std::int32_t lastChunk = static_cast<std::int32_t>(source.pieces.size() - 1);

    // The edit: the last texture's first pixel in the colour of another one.
    const Bytes alone = ContainerBuilder().AddChunk(last).bytes();
    const Pixels before = Extract(alone).at("zorv_img_0_0.dds");
    TableImages images;
    const std::string name = "zorv_img_" + std::to_string(lastChunk) + "_0.dds";
    images.files[name] = Edited(before);

    CheckingSink sink(source, lastAt, last.size());
    Lines lines;
    ContainerImport import(images, sink, lines, ImportOptions{});
    ASSERT_TRUE(import.Run(source, "big.bin", "out.bin")) << lines.All();
    EXPECT_EQ(sink.written(), source.size);
    EXPECT_EQ(sink.outsideChanged, 0u);
    ASSERT_EQ(import.Reencoded().size(), 1u);
    EXPECT_EQ(import.Reencoded()[0].name, name);
    ASSERT_EQ(sink.window.size(), last.size());
    EXPECT_EQ(Extract(ContainerBuilder().AddChunk(sink.window).bytes()).at("zorv_img_0_0.dds"),
              images.files[name]);
}

// A texture whose palette is full, as a real one's is, every index used.
Texture FullTexture() {
    Texture t = RandomTexture(30);
    FillFullPalette(t.palette);
    return t;
}

// White lettering, anti-aliased: a block whose edges blend white over the
// texture in 16 steps, hundreds of colours the palette lacks.
Pixels Lettered(Pixels pixels) {
    for (std::size_t y = 200; y < 260; ++y)
        for (std::size_t x = 100; x < 300; ++x) {
            const std::size_t edge = std::min({x - 100, 299 - x, y - 200, 259 - y});
            const unsigned t = edge >= 15 ? 16 : static_cast<unsigned>(edge + 1);
            std::uint8_t* px = &pixels[(y * 512 + x) * 4];
            for (std::size_t c = 0; c < 4; ++c)
                px[c] = static_cast<std::uint8_t>((255 * t + px[c] * (16 - t)) / 16);
        }
    return pixels;
}

bool Clear(const std::uint8_t* px) { return px[3] == 0; }

// Two pixels of one colour: the same bytes, or both clear, whatever their RGB.
bool SameColour(const std::uint8_t* a, const std::uint8_t* b) {
    return (Clear(a) && Clear(b)) || std::equal(a, a + 4, b);
}

// A reduced texture's line as the output itself says it: the output
// extracted again, against the image as it was given and the texture before.
std::string LineOfOutput(const std::string& name, const Pixels& out, const Pixels& image,
                         const Pixels& before) {
    std::uint32_t changed = 0, unedited = 0;
    for (std::size_t i = 0; i < kTexelCount; ++i) {
        if (SameColour(&out[i * 4], &image[i * 4])) continue;
        ++changed;
        unedited += SameColour(&image[i * 4], &before[i * 4]);
    }
    const std::uint64_t error = PixelError(ConstPixelBuffer(out.data(), kPixelBufferSize),
                                           ConstPixelBuffer(image.data(), kPixelBufferSize));
    return ReducedText(name, changed, unedited, ReducedPsnr(error));
}

// The line of every reduction is the output's own: each image, under each
// reduction, imported, the output extracted again and compared with the
// image pixel by pixel. So "0 pixels" is an output that shows the image
// exactly, and an image that is the texture is no edit and leaves the
// container as it was.
// An image is judged by how many of its texture's visible pixels it keeps
// exactly: a quarter is taken, one pixel less refused by name unless
// --replace, which then says what was replaced; a wholly clear texture
// cannot be judged and takes any image.
TEST(Import, AnImageThatKeepsLessThanAQuarterIsRefusedUnlessReplaced) {
    const struct {
        std::uint32_t visible;  // texels of colour 1 (opaque); the rest index 0, clear
        std::uint32_t kept;     // of those, the ones the image leaves; the others turn colour 2
        std::uint32_t painted;  // clear texels the image paints in colour 2
        bool replace;
        const char* refused;  // the line's words, or null: taken
        const char* printed;  // standard output's line when taken
    } cases[] = {
        {1000, 250, 0, false, nullptr, "zorv_img_0_0.dds\n"},
        {1000, 249, 0, false,
         "cannot import 'zorv_img_0_0.dds': it keeps 24.9% of its texture's visible pixels "
         "(249 of 1000), so it may be another container's image; give --replace to take it "
         "anyway",
         nullptr},
        {1000, 249, 0, true, nullptr,
         "zorv_img_0_0.dds (replaced: 751 of 1000 visible pixels, 75.1%)\n"},
        {1, 0, 0, false,
         "cannot import 'zorv_img_0_0.dds': it keeps 0.0% of its texture's visible pixels "
         "(0 of 1), so it may be another container's image; give --replace to take it anyway",
         nullptr},
        {0, 0, 5000, false, nullptr, "zorv_img_0_0.dds\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.visible) + " " + std::to_string(c.kept) + " " +
                     std::to_string(c.replace));
        Texture t;
        const std::array<std::uint8_t, 4> red{200, 10, 20, 128}, blue{5, 6, 250, 128};
        std::copy(red.begin(), red.end(), t.palette.begin() + 4);
        std::copy(blue.begin(), blue.end(), t.palette.begin() + 8);
        std::fill_n(t.indices.begin(), c.visible, std::uint8_t{1});
        const Bytes container =
            ContainerBuilder().AddChunk(ChunkBuilder().AddTexture(t).Build()).bytes();
        Pixels image = Extract(container).at("zorv_img_0_0.dds");
        // Pixels are B, G, R, A in memory.
        const auto paint = [&image](std::size_t texel) {
            const std::uint8_t bgra[4] = {250, 6, 5, 255};
            std::copy(bgra, bgra + 4, image.begin() + static_cast<std::ptrdiff_t>(texel * 4));
        };
        for (std::size_t i = c.kept; i < c.visible; ++i) paint(i);
        for (std::size_t i = 0; i < c.painted; ++i) paint(c.visible + i);
        TableImages images;
        images.files["zorv_img_0_0.dds"] = image;
        ImportOptions options;
        options.replace = c.replace;
        VectorSink sink;
        Lines lines;
        ContainerImport import(images, sink, lines, options);
        MemorySource source(container);
        const bool ok = import.Run(source, "in.bin", "out.bin");
        if (c.refused != nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(lines.All(), std::string(c.refused) + "\n");
            continue;
        }
        ASSERT_TRUE(ok) << lines.All();
        ASSERT_EQ(import.Reencoded().size(), 1u);
        EXPECT_EQ(OutputText(import.Reencoded()[0]), c.printed);
        EXPECT_EQ(Extract(sink.out).at("zorv_img_0_0.dds"), image);
    }
}

TEST(Import, AReductionsLineCountsWhatTheOutputShows) {
    const Texture t = FullTexture();
    const Bytes container =
        ContainerBuilder().AddChunk(ChunkBuilder().AddTexture(t).Build()).bytes();
    const Pixels before = Extract(container).at("zorv_img_0_0.dds");
    const auto each = [&](auto change) {
        Pixels p = before;
        for (std::size_t i = 0; i < kTexelCount; ++i) change(&p[i * 4], i);
        return p;
    };
    // What an editor's PNG export does under alpha 0, and the lettering on it.
    const Pixels hiddenZeroed = each([](std::uint8_t* px, std::size_t) {
        if (Clear(px)) std::fill_n(px, 3, std::uint8_t{0});
    });
    // Every colour whose red is a multiple of 5 moved by 1, as a colour
    // conversion moves an unedited texture: colours the palette lacks, few
    // enough for the reduction to hold each one exactly.
    const Pixels movedByOne = each([](std::uint8_t* px, std::size_t) {
        if (!Clear(px) && px[2] % 5 == 0) ++px[2];
    });
    Pixels onePixel = before;
    std::size_t opaque = 0;
    while (onePixel[opaque * 4 + 3] != 255) ++opaque;
    std::copy_n(std::array<std::uint8_t, 4>{3, 2, 1, 255}.data(), 4, &onePixel[opaque * 4]);
    // Clear pixels' hidden RGB changed, opaque ones erased with their RGB
    // kept, and lettering.
    const Pixels erased = Lettered(each([](std::uint8_t* px, std::size_t i) {
        if (Clear(px)) std::fill_n(px, 3, std::uint8_t{0x5A});
        if (i % 1000 == 7) px[3] = 0;
    }));
    const struct {
        const char* what;
        Pixels image;
    } images[] = {
        {"unedited", before},
        {"hidden RGB zeroed", hiddenZeroed},
        {"lettered", Lettered(before)},
        {"lettered over hidden RGB zeroed", Lettered(hiddenZeroed)},
        {"one pixel changed", onePixel},
        {"clear pixels with other hidden colours, erased ones, lettering", erased},
        {"colours moved by one", movedByOne},
    };
    const struct {
        const char* what;
        ImportOptions options;
    } reductions[] = {
        {"--reduce", {false, ReduceChoice::kImage, false}},
        {"--reduce --dither", {false, ReduceChoice::kImage, true}},
        {"--reduce=edits", {false, ReduceChoice::kEdits, false}},
        {"--reduce=edits --dither", {false, ReduceChoice::kEdits, true}},
        {"-n --reduce", {true, ReduceChoice::kImage, false}},
        {"-n --reduce --dither", {true, ReduceChoice::kImage, true}},
    };
    for (const auto& image : images)
        for (const auto& reduction : reductions) {
            SCOPED_TRACE(std::string(image.what) + ", " + reduction.what);
            TableImages files;
            files.files["zorv_img_0_0.png"] = image.image;
            VectorSink sink;
            Lines lines;
            ContainerImport import(files, sink, lines, reduction.options);
            MemorySource source(container);
            ASSERT_TRUE(import.Run(source, "in.bin", "out.bin")) << lines.All();
            const Pixels out = Extract(sink.out).at("zorv_img_0_0.dds");
            if (import.Reencoded().empty()) {
                // No edit: the container itself, which shows the image.
                EXPECT_EQ(sink.out, container);
                for (std::size_t i = 0; i < kTexelCount; ++i)
                    ASSERT_TRUE(SameColour(&out[i * 4], &image.image[i * 4])) << "pixel " << i;
                continue;
            }
            ASSERT_EQ(import.Reencoded().size(), 1u);
            const ReencodedTexture& texture = import.Reencoded()[0];
            EXPECT_NE(out, before);
            if (!texture.reduced) {
                // Held by a palette as it is: shown exactly.
                EXPECT_EQ(LineOfOutput("x", out, image.image, before),
                          ReducedText("x", 0, 0, ReducedPsnr(0)));
                continue;
            }
            EXPECT_EQ(OutputText(texture), LineOfOutput(texture.name, out, image.image, before));
        }
}

// Everything a run tells: its outcome, the output's bytes, the lines, the
// textures re-encoded and walked, and every step of the progress.
class Progress final : public ProgressSink {
public:
    void Walked(std::size_t textures, std::uint64_t bytes, std::uint64_t size) override {
        steps.push_back({textures, bytes, size});
    }
    std::vector<std::array<std::uint64_t, 3>> steps;
};

struct ThreadedOutcome {
    bool ok = false;
    Bytes out;
    std::string lines;
    std::vector<std::string> reencoded;  // as standard output says each
    std::vector<TextureName> textures;
    std::size_t found = 0;
    std::vector<std::array<std::uint64_t, 3>> progress;
    bool operator==(const ThreadedOutcome&) const = default;
};

struct ThreadedCase {
    const char* name;
    Bytes container;
    Images files;
    std::map<std::string, std::string> errors;
    ImportOptions options;
    std::optional<std::size_t> failAfter;  // the output refuses bytes past this many
};

ThreadedOutcome ImportOn(const ThreadedCase& c, unsigned threads) {
    TableImages images;
    images.files = c.files;
    images.errors = c.errors;
    VectorSink sink;
    sink.failAfter = c.failAfter;
    Lines lines;
    Progress progress;
    ContainerImport import(images, sink, lines, c.options);
    import.TellProgressTo(progress);
    import.RunOnThreads(threads);
    MemorySource source(c.container);
    ThreadedOutcome o;
    o.ok = import.Run(source, "in.bin", "out.bin");
    o.out = sink.out;
    o.lines = lines.All();
    for (const ReencodedTexture& t : import.Reencoded()) o.reencoded.push_back(OutputText(t));
    o.textures = import.Textures();
    o.found = import.ImagesFound();
    o.progress = progress.steps;
    return o;
}

// Chunks of 7, 13 and 4 textures, one empty, and a chunk whose entries
// share bytes; edits within the palette, lettering and a texture repainted
// whole spread over them.
ThreadedCase Spread(const char* name, ImportOptions options) {
    const Texture full = FullTexture();
    ContainerBuilder b;
    for (const std::size_t n : {7u, 13u, 0u, 4u}) {
        if (n == 0) {
            b.AddChunk(EmptyChunk(300));
            continue;
        }
        ChunkBuilder chunk;
        for (std::size_t i = 0; i < n; ++i)
            chunk.AddTexture(i % 3 == 0 ? full : RandomTexture(static_cast<std::uint32_t>(40 + i)));
        b.AddChunk(chunk.Terminate().Build());
    }
    b.AddChunk(SharingChunk(true));
    ThreadedCase c{name, b.bytes(), {}, {}, options, {}};
    const Images extracted = Extract(c.container);
    for (const auto& [image, pixels] : extracted) {
        const std::size_t k = image.size();
        const char last = image[k - 5];  // the entry's last digit
        if (last == '0')
            c.files[image] = Lettered(pixels);  // lettering, for a reduction
        else if ((last == '1' || last == '5') && !Edited(pixels).empty())
            c.files[image.substr(0, k - 3) + "png"] = Edited(pixels);  // within the palette
        else if (last == '2')
            c.files[image] = pixels;  // the image as extracted: no edit
    }
    // One repainted whole: another texture's image.
    c.files["zorv_img_1_4.dds"] = extracted.at("zorv_img_0_1.dds");
    return c;
}

// A run on 2 or 8 threads gives exactly what one thread gives: the output,
// every line in its order, the lines of standard output and every step of
// the progress, and the outcome, whether the run is taken, refused, meets a
// damaged container or an output that fails.
TEST(ThreadedImport, EveryThreadCountGivesTheOneThreadRun) {
    std::vector<ThreadedCase> cases;
    ImportOptions reduce;
    reduce.reduce = ReduceChoice::kImage;
    reduce.replace = true;
    cases.push_back(Spread("edits, lettering and a repaint, reduced", reduce));
    ImportOptions plain;
    cases.push_back(Spread("refused: outside the palette, another's image", plain));
    ThreadedCase errors = Spread("images that cannot be read", plain);
    errors.errors["zorv_img_1_6.png"] = "cannot read 'zorv_img_1_6.png': not a PNG file";
    errors.errors["zorv_img_4_1.dds"] = "cannot read 'zorv_img_4_1.dds': truncated";
    cases.push_back(errors);
    ImportOptions replace;
    replace.replace = true;
    ThreadedCase failing = Spread("an output that fails in the second chunk", replace);
    failing.failAfter = 3u << 20;
    cases.push_back(failing);
    ThreadedCase newPalette = Spread("new palettes", replace);
    newPalette.options.newPalette = true;
    cases.push_back(newPalette);
    // Damage after edits: what came before it is said, then the damage.
    for (const HostileCase& h : HostileCases()) {
        if (h.status == 0 || h.file.size > (8u << 20)) continue;
        ThreadedCase c = Spread("damaged", replace);
        c.name = "damaged";
        const Bytes damage = h.file.Flatten();
        c.container.insert(c.container.end(), damage.begin(), damage.end());
        cases.push_back(c);
        if (cases.size() >= 8) break;
    }
    for (const ThreadedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ThreadedOutcome one = ImportOn(c, 1);
        // The reference is a real run: it walked textures and said things.
        EXPECT_GE(one.textures.size(), 7u);
        EXPECT_FALSE(one.reencoded.empty() && one.lines.empty());
        for (const unsigned threads : {2u, 8u}) {
            SCOPED_TRACE(threads);
            const ThreadedOutcome many = ImportOn(c, threads);
            EXPECT_EQ(many.ok, one.ok);
            EXPECT_EQ(many.lines, one.lines);
            EXPECT_EQ(many.reencoded, one.reencoded);
            EXPECT_TRUE(many.out == one.out);
            EXPECT_EQ(many.textures, one.textures);
            EXPECT_EQ(many.found, one.found);
            EXPECT_EQ(many.progress, one.progress);
        }
    }
}

}  // namespace
}  // namespace rezirod::test
