// The built importer on 8-bit palette PNGs written and edited by Pillow, as
// a palette editor writes them: read by their indices where their palette is
// the texture's, and with --palette as palette edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/container_builder.h"
#include "support/importer_command.h"
#include "support/run_tool.h"
#include "support/texture_encode.h"

namespace rezirod::test {
namespace {

namespace fs = std::filesystem;

const std::string kPython = "/usr/bin/python3";  // with Debian's Pillow
const std::string kPrefix = "rezirod-import: ";

// Pillow as a palette editor: `make` writes the texture's indexed image
// from indices.raw (row order) and palette.rgba (its 256 colours as
// extraction expands them, alpha in tRNS); the others open that image,
// edit it by palette entry or by index, and save it again.
const char* kPillowPalette = R"(
import sys
from PIL import Image
what, name = sys.argv[1], sys.argv[2]
if what == 'make':
    im = Image.frombytes('P', (512, 512), open('indices.raw', 'rb').read())
    rgba = open('palette.rgba', 'rb').read()
    im.putpalette(b''.join(rgba[k * 4:k * 4 + 3] for k in range(256)))
    im.save(name, transparency=bytes(rgba[k * 4 + 3] for k in range(256)))
    sys.exit(0)
im = Image.open(name)
im.load()
alpha = bytearray(im.info['transparency'])
if what == 'recolour':
    # A palette swap: entries 20 to 30 made red, the odd ones at alpha 101.
    p = im.getpalette()
    for k in range(20, 31):
        p[k * 3:k * 3 + 3] = [255, 0, 0]
        alpha[k] = 101 if k % 2 else 255
    im.putpalette(p)
elif what == 'clear-entry-visible':
    alpha[0] = 50
elif what == 'move':
    # Texels moved by index in a box: each of entries 1 to 8 to the entry
    # 247 further that repeats its colour and back, every other one on.
    px = im.load()
    for y in range(10, 30):
        for x in range(40, 90):
            v = px[x, y]
            px[x, y] = v + 247 if 1 <= v <= 8 else v - 247 if v >= 248 else (v * 5 + 3) % 256
im.save(name, transparency=bytes(alpha))
)";

// The same edit by index, for the expected container.
std::uint8_t Moved(std::uint8_t v) {
    if (v >= 1 && v <= 8) return static_cast<std::uint8_t>(v + 247);
    if (v >= 248) return static_cast<std::uint8_t>(v - 247);
    return static_cast<std::uint8_t>((v * 5 + 3) % 256);
}

// A texture whose palette is full as a real one's is, with colours 248 to
// 255 repeating colours 1 to 8 (support/texture_encode.h), and indices that
// use every entry.
Texture PaletteTexture(std::uint32_t seed) {
    Texture t = RandomTexture(seed);
    FillFullPalette(t.palette);
    return t;
}

Bytes ContainerOf(const Texture& first, const Texture& second) {
    return ContainerBuilder()
        .AddChunk(ChunkBuilder().AddTexture(first).AddTexture(second).Terminate().Build())
        .bytes();
}

// The texture's palette as extraction expands it, red, green, blue, alpha.
Bytes ExpandedPalette(const Texture& t) {
    Bytes rgba(kPaletteSize, 0);  // entry 0: always the clear pixel
    for (std::size_t k = 1; k < kPaletteEntries; ++k) {
        const std::uint8_t a = t.palette[k * 4 + 3];
        rgba[k * 4] = t.palette[k * 4];
        rgba[k * 4 + 1] = t.palette[k * 4 + 1];
        rgba[k * 4 + 2] = t.palette[k * 4 + 2];
        rgba[k * 4 + 3] = a >= 128 ? 255 : static_cast<std::uint8_t>(a * 2);
    }
    return rgba;
}

std::size_t DifferingBytes(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// A container of two textures extracted by the built extractor, and the
// first one's indexed image written by Pillow beside its DDS file.
struct Fixture {
    TempDir dir;
    Texture first = PaletteTexture(71);
    Texture second = PaletteTexture(72);
    Bytes container = ContainerOf(first, second);
    bool readsPng = true;

    Fixture() {
        EXPECT_TRUE(WriteBytes(dir / "in.bin", container));
        const ToolResult x = RunTool({"in.bin"}, dir.path());
        EXPECT_EQ(x.status, 0) << x.err;
        EXPECT_TRUE(WriteBytes(dir / "indices.raw", first.indices));
        EXPECT_TRUE(WriteBytes(dir / "palette.rgba", ExpandedPalette(first)));
        Pillow("make");
        // A build without a PNG reader says so of any PNG file.
        const ToolResult r = RunImporter({"--dry-run", "in.bin", "out.bin"}, dir.path());
        readsPng = r.err.find("DDS images only") == std::string::npos;
    }
    void Pillow(const std::string& what) {
        const ToolResult t =
            RunProgram({kPython, "-c", kPillowPalette, what, "zorv_img_0_0.png"}, dir.path());
        ASSERT_EQ(t.status, 0) << t.err;
    }
    ToolResult Import(std::vector<std::string> options) {
        options.insert(options.end(), {"in.bin", "out.bin"});
        return RunImporter(options, dir.path());
    }
    Bytes Output() { return ReadBytes(dir / "out.bin"); }
};

const std::string kOneEdited = kPrefix + "2 textures: 1 re-encoded, 0 reduced, 1 unchanged\n";

// The image as written, with or without --palette: the container comes back
// byte for byte.
TEST(ImportCli, AnUneditedIndexedImageGivesTheContainerBack) {
    Fixture f;
    if (!f.readsPng) GTEST_SKIP() << "this build reads no PNG";
    for (const bool palette : {false, true}) {
        SCOPED_TRACE(palette ? "--palette" : "by default");
        fs::remove(f.dir / "out.bin");
        const ToolResult r =
            f.Import(palette ? std::vector<std::string>{"--palette"} : std::vector<std::string>{});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kPrefix + "2 textures: 0 re-encoded, 0 reduced, 2 unchanged\n");
        EXPECT_EQ(f.Output(), f.container);
    }
}

// Texels moved by index, some only to another entry of the same colour:
// exactly those index bytes change, each to the index the image has.
TEST(ImportCli, IndicesEditedInAnIndexedImageGoBackAsTheyStand) {
    Fixture f;
    if (!f.readsPng) GTEST_SKIP() << "this build reads no PNG";
    f.Pillow("move");
    Texture edited = f.first;
    std::size_t moved = 0, sameColour = 0;
    for (std::size_t y = 10; y < 30; ++y)
        for (std::size_t x = 40; x < 90; ++x) {
            std::uint8_t& v = edited.indices[y * 512 + x];
            const std::uint8_t to = Moved(v);
            moved += to != v;
            sameColour += (v >= 1 && v <= 8) || v >= 248;
            v = to;
        }
    ASSERT_GT(sameColour, 0u) << "the box holds no entry that repeats a colour";
    const ToolResult r = f.Import({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "zorv_img_0_0.png\n");
    EXPECT_EQ(r.err, kOneEdited);
    EXPECT_EQ(DifferingBytes(f.Output(), f.container), moved);
    EXPECT_EQ(f.Output(), ContainerOf(edited, f.second));
}

// A palette swap of 11 entries: with --palette only those entries' bytes
// change, alpha on the console's scale (101 rounded up to 102, stored 51),
// and not one index byte; without it the image is read by its pixels and
// refused, with a line that names --palette.
TEST(ImportCli, APaletteSwapGoesBackAsAPaletteEditWithPalette) {
    Fixture f;
    if (!f.readsPng) GTEST_SKIP() << "this build reads no PNG";
    f.Pillow("recolour");
    Texture edited = f.first;
    for (std::size_t k = 20; k < 31; ++k) {
        const std::array<std::uint8_t, 4> stored = {255, 0, 0,
                                                    k % 2 ? std::uint8_t{51} : std::uint8_t{128}};
        std::copy(stored.begin(), stored.end(), edited.palette.begin() + k * 4);
    }
    const Bytes expected = ContainerOf(edited, f.second);
    ASSERT_LE(DifferingBytes(expected, f.container), 11u * 4);

    const ToolResult refused = f.Import({});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("cannot import 'zorv_img_0_0.png': "), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("; its palette differs from the texture's at 11 entries: give "
                               "--palette to store them as a palette edit, its indices as they "
                               "stand\n"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(f.dir / "out.bin"));

    const ToolResult dry = f.Import({"--palette", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_FALSE(fs::exists(f.dir / "out.bin"));

    const ToolResult r = f.Import({"--palette"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line =
        "zorv_img_0_0.png (palette: 11 entries changed, 5 alpha rounded to the console's "
        "scale)\n";
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(dry.out, line);
    EXPECT_EQ(r.err, kOneEdited);
    EXPECT_EQ(f.Output(), expected);
}

// Index 0 is always clear on the console: a palette edit that gives it a
// visible colour is refused, and says so.
TEST(ImportCli, APaletteEditThatMakesEntryZeroVisibleIsRefused) {
    Fixture f;
    if (!f.readsPng) GTEST_SKIP() << "this build reads no PNG";
    f.Pillow("clear-entry-visible");
    const ToolResult r = f.Import({"--palette"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err.rfind(kPrefix + "cannot import 'zorv_img_0_0.png': its palette's entry 0 is red 0, "
                              "green 0, blue 0, alpha 50, but index 0 is always clear on the "
                              "console; give entry 0 alpha 0\n",
                    0),
        0u)
        << r.err;
    EXPECT_FALSE(fs::exists(f.dir / "out.bin"));
}

}  // namespace
}  // namespace rezirod::test
