// The import walk in memory with images read by their indices: both ways
// through a chunk (apart, and arranged in place, where the first edit is
// kept and the others are read again) give the same bytes.
#include <gtest/gtest.h>

#include <map>

#include "import/import.h"
#include "support/container_builder.h"

namespace rezirod::test {
namespace {

// An 8-bit palette PNG as a reader gives it: its palette, its indices and
// the pixels they expand to.
struct IndexedFile {
    Bytes palette;  // 256 entries of red, green, blue, alpha
    Bytes indices;  // row order
};

class IndexedImages final : public ImageSource {
public:
    ImageFound Find(const std::string& name, ImageBuffers& buffers, std::string&) override {
        ++reads[name];
        const auto f = files.find(name);
        if (f == files.end()) return ImageFound::kNone;
        const IndexedFile& file = f->second;
        if (!buffers.pixels.Reserve(kPixelBufferSize) ||
            !buffers.indexed.indices.Reserve(kIndexBlockSize))
            return ImageFound::kError;
        for (std::size_t i = 0; i < kTexelCount; ++i) {
            const std::uint8_t* c = &file.palette[file.indices[i] * 4];
            std::uint8_t* px = buffers.pixels.data() + i * 4;
            px[0] = c[2], px[1] = c[1], px[2] = c[0], px[3] = c[3];
        }
        buffers.at = buffers.pixels.data();
        std::copy(file.indices.begin(), file.indices.end(), buffers.indexed.indices.data());
        std::copy(file.palette.begin(), file.palette.end(),
                  buffers.indexed.palette.colours.begin());
        buffers.indexed.palette.indexed8 = true;
        buffers.indexed.palette.entries = kPaletteEntries;
        buffers.indexed.given = true;
        return ImageFound::kPixels;
    }
    std::map<std::string, int> reads;
    std::map<std::string, IndexedFile> files;
};

class VectorSink final : public ByteSink {
public:
    bool Write(std::span<const std::uint8_t> bytes, std::string&) override {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    }
    Bytes out;
};

class Lines final : public LineSink {
public:
    void Diagnose(std::string_view line) override { all += std::string(line) + "\n"; }
    std::string all;
};

// The texture's palette as extraction expands it.
Bytes Expanded(const Texture& t) {
    Bytes rgba(kPaletteSize, 0);
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        std::copy_n(&t.palette[k * 4], 3, &rgba[k * 4]);
        rgba[k * 4 + 3] = ExpandAlpha(t.palette[k * 4 + 3]);
    }
    return rgba;
}

Texture FullTexture(std::uint32_t seed) {
    Texture t = RandomTexture(seed);
    FillFullPalette(t.palette);  // colours 248 to 255 repeat colours 1 to 8
    return t;
}

// Two entries that share bytes, after which a chunk is arranged in place:
// an entry whose successor starts on its palette's first colour.
Bytes SharingTail() {
    const std::size_t c1 = 0x4013C + 12;
    Bytes tail(c1 + kPlainEntrySize, 0);
    PutLe32(tail, 0, 0x4013C);
    for (std::size_t i = 0; i < kIndexBlockSize; ++i)
        tail[248 + i] = static_cast<std::uint8_t>(i % 7);
    PutLe32(tail, c1, kPlainEntryWord);
    return tail;
}

Bytes Container(const Texture& a, const Texture& b) {
    return ContainerBuilder()
        .AddChunk(ChunkBuilder().AddTexture(a).AddTexture(b).Terminate().Build())
        .AddChunk(ChunkBuilder().AddTexture(a).AddTexture(b).Add(SharingTail()).Build())
        .bytes();
}

// Texel by texel, each of entries 1 to 8 to the entry that repeats its
// colour: the pixels stay, the indices change.
Texture SlotsSwapped(Texture t) {
    for (std::size_t i = 0; i < kTexelCount; i += 3)
        if (t.indices[i] >= 1 && t.indices[i] <= 8) t.indices[i] += 247;
    return t;
}

TEST(ImportIndexed, BothWaysThroughAChunkTakeTheIndicesAndThePaletteEdits) {
    const Texture a = FullTexture(31), b = FullTexture(32);
    const Bytes container = Container(a, b);
    for (const bool paletteEdit : {false, true}) {
        SCOPED_TRACE(paletteEdit ? "a palette edit of the second" : "indices alone");
        Texture a2 = SlotsSwapped(a), b2 = SlotsSwapped(b);
        IndexedFile fa{Expanded(a), a2.indices}, fb{Expanded(b), b2.indices};
        if (paletteEdit)
            for (std::size_t k = 100; k < 104; ++k) {
                const std::array<std::uint8_t, 4> rgba = {9, 8, 7, static_cast<std::uint8_t>(k)};
                std::copy(rgba.begin(), rgba.end(), &fb.palette[k * 4]);
                const std::array<std::uint8_t, 4> stored = {9, 8, 7, CompressAlpha(rgba[3])};
                std::copy(stored.begin(), stored.end(), b2.palette.begin() + k * 4);
            }
        IndexedImages images;
        for (const char* chunk : {"0", "1"}) {
            images.files[std::string("zorv_img_") + chunk + "_0.png"] = fa;
            images.files[std::string("zorv_img_") + chunk + "_1.png"] = fb;
        }
        VectorSink sink;
        Lines lines;
        ImportOptions options;
        options.paletteEdits = paletteEdit;
        ContainerImport import(images, sink, lines, options);
        MemorySource source(container);
        ASSERT_TRUE(import.Run(source, "in.bin", "out.bin")) << lines.all;
        EXPECT_EQ(sink.out, Container(a2, b2));
        ASSERT_EQ(import.Reencoded().size(), 4u);
        for (const ReencodedTexture& t : import.Reencoded()) {
            const bool second = t.name.ends_with("_1.png");
            EXPECT_EQ(t.paletteEdit, paletteEdit && second) << t.name;
            EXPECT_EQ(t.palette.changed, paletteEdit && second ? 4u : 0u) << t.name;
            EXPECT_EQ(t.palette.rounded, paletteEdit && second ? 2u : 0u) << t.name;
        }
        // Arranged in place, the first edit is kept and the second read again.
        EXPECT_EQ(images.reads["zorv_img_1_0.png"], 1);
        EXPECT_EQ(images.reads["zorv_img_1_1.png"], 2);
    }
}

}  // namespace
}  // namespace rezirod::test
