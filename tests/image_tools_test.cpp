// The readers against files that real tools write: Pillow, ImageMagick and
// nvcompress save the test image as DDS and PNG in their own ways, and each
// file must read back to exactly the pixels it was saved from, or be refused
// for the reason it should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "dds/dds_reader.h"
#include "png/png_reader.h"
#include "support/image_files.h"
#include "support/pixel_checks.h"
#include "support/run_tool.h"

#ifndef REZIROD_PNG_DECODER
#error "REZIROD_PNG_DECODER says whether this build has a PNG decoder (1) or not (0)"
#endif
#ifndef REZIROD_TOOL_IMAGES_SCRIPT
#error "REZIROD_TOOL_IMAGES_SCRIPT names tool_images.py"
#endif

namespace rezirod::test {
namespace {

// Streamed straight after a tool's name in failure messages, hence the leading space.
const char* const kInstall = " (tools/install-deps.sh test installs it)";

// Red, green, blue, alpha into the tool's blue, green, red, alpha, and back.
Bytes SwapRedAndBlue(Bytes pixels) {
    // Works in steps of four bytes, so the size must be a multiple of 4. Swapping bytes 0 and 2 of
    // each pixel is its own inverse: 1, 2, 3, 4 becomes 3, 2, 1, 4, and a second call restores it.
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

// Chooses the reader by the name's ending alone, in lower case; every other name goes to the DDS
// reader. A refusal comes back in `ok` and `reason`, so callers can expect either outcome.
Read ReadImage(const std::string& path) {
    const Bytes file = ReadBytes(path);
    Read r;
    // Sized before its address is taken: a later resize could move the bytes and leave `pixels`
    // pointing at freed memory.
    r.pixels.assign(kPixelBufferSize, 0);
    const PixelBuffer pixels(r.pixels.data(), kPixelBufferSize);
    // The length test comes first because size() is unsigned: for a name under four characters,
    // size() - 4 would wrap to a huge position and compare would throw.
    const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    r.ok = png ? ReadPngImage(file, pixels, r.reason) : ReadDdsImage(file, pixels, r.reason);
    return r;
}

// One folder of files for the whole suite: the tools run once.
class ToolImages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempDir>();
        s_source = SwapRedAndBlue(DistinctPixels());  // red, green, blue, alpha
        ASSERT_TRUE(WriteBytes(*s_dir / "source.rgba", s_source));
        // Raw RGBA has no header, so -size and -depth must come before the input to say how to cut
        // its 512 x 512 x 4 = 1,048,576 bytes. PNG32 forces 8-bit RGBA, so that the source keeps
        // its alpha.
        const ToolResult r = Run({"/usr/bin/convert", "-size", "512x512", "-depth", "8",
                                  "rgba:source.rgba", "PNG32:source.png"});
        ASSERT_EQ(r.status, 0) << "ImageMagick" << kInstall << "\n" << r.err;
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // Runs in the suite's folder, which is why the tests can pass bare names such as source.png.
    static ToolResult Run(const std::vector<std::string>& argv) {
        return RunProgram(argv, s_dir->path());
    }
    static std::string Path(const std::string& name) { return *s_dir / name; }

    // The file `name` reads back to `want` (red, green, blue, alpha).
    static void ExpectPixels(const std::string& name, const Bytes& want) {
        const Read r = ReadImage(Path(name));
        // The macro is tested as an ordinary condition, so both branches compile in either build.
        // Without a decoder, the exact refusal is what a PNG case checks.
        if (!REZIROD_PNG_DECODER && name.ends_with(".png")) {
            EXPECT_EQ(r.reason, "this build of the program reads no PNG files") << name;
            return;
        }
        // A failed ASSERT returns from this helper only; the caller's loop goes on to its next
        // file.
        ASSERT_TRUE(r.ok) << name << ": " << r.reason;
        // The readers give blue first while `want` has red first, so `want` is swapped before the
        // comparison.
        EXPECT_TRUE(SamePixels(r.pixels, SwapRedAndBlue(want))) << name;
    }
    static void ExpectRefused(const std::string& name, std::string reason) {
        const Read r = ReadImage(Path(name));
        if (!REZIROD_PNG_DECODER && name.ends_with(".png"))
            reason = "this build of the program reads no PNG files";
        EXPECT_FALSE(r.ok) << name;
        // A substring is enough here, so the reader may say more around the expected words.
        EXPECT_NE(r.reason.find(reason), std::string::npos) << name << ": " << r.reason;
    }
    // The colour type and bit depth in a PNG file's IHDR, and whether it is interlaced.
    static std::string PngForm(const std::string& name) {
        // IHDR's data start at byte 16, after the 8-byte signature, a 4-byte length and a 4-byte
        // type. Width and height fill bytes 16 to 23, then come depth at 24, colour type at 25 and
        // interlacing at 28, so 29 bytes are needed.
        const Bytes file = ReadBytes(Path(name));
        if (file.size() < 29) return "short";
        return "type " + std::to_string(file[25]) + " depth " + std::to_string(file[24]) +
               (file[28] ? " interlaced" : "");
    }

    static std::unique_ptr<TempDir> s_dir;
    static Bytes s_source;
};

std::unique_ptr<TempDir> ToolImages::s_dir;
Bytes ToolImages::s_source;

TEST_F(ToolImages, Pillow) {
    // The script leaves a .want.rgba file beside each image. Greyscale and palette forms cannot
    // hold all the source's colours, so each image is compared with its own file, not with the
    // source.
    const ToolResult r = Run({"/usr/bin/python3", REZIROD_TOOL_IMAGES_SCRIPT, s_dir->path()});
    ASSERT_EQ(r.status, 0) << "Pillow" << kInstall << "\n" << r.err;
    const std::pair<const char*, const char*> files[] = {
        {"pillow-rgba.dds", nullptr},
        {"pillow-rgba.png", "type 6 depth 8"},
        {"pillow-rgb.png", "type 2 depth 8"},
        {"pillow-gray.png", "type 0 depth 8"},
        {"pillow-gray-alpha.png", "type 4 depth 8"},
        {"pillow-palette-transparent.png", "type 3 depth 8"},
        {"pillow-palette-4-bit.png", "type 3 depth 4"},
        {"pillow-1-bit.png", "type 0 depth 1"},
        {"pillow-gray-16-bit.png", "type 0 depth 16"},
    };
    std::string names;
    for (auto [name, form] : files) {
        names += std::string(name) + "\n";
        if (form) {
            // Confirms that the tool wrote the form this case is about; otherwise a change in the
            // tool's defaults could leave that form untested while the pixels still matched.
            EXPECT_EQ(PngForm(name), form) << name;
        }
        ExpectPixels(name, ReadBytes(Path(std::string(name) + ".want.rgba")));
    }
    // The script prints the names it wrote, in order, so an image added there but not to the table
    // above fails here.
    EXPECT_EQ(r.out, names);
    // The source itself went through unchanged where the form holds it all.
    EXPECT_EQ(ReadBytes(Path("pillow-rgba.png.want.rgba")), s_source);
    EXPECT_EQ(ReadBytes(Path("pillow-rgb.png.want.rgba")), Opaque(s_source));
}

TEST_F(ToolImages, ImageMagick) {
    struct Case {
        const char* name;
        std::vector<std::string> options;  // between the source and the output
        const char* form;                  // of a PNG file
        bool opaque;
    };
    const Case cases[] = {
        {"magick.dds", {"-define", "dds:compression=none"}, nullptr, false},
        {"magick-no-mipmaps.dds",
         {"-define", "dds:compression=none", "-define", "dds:mipmaps=0"},
         nullptr,
         false},
        // 24-bit RGB without alpha: read as opaque.
        {"magick-rgb.dds", {"-alpha", "off", "-define", "dds:compression=none"}, nullptr, true},
        {"PNG32:magick-rgba.png", {}, "type 6 depth 8", false},
        {"PNG64:magick-rgba-16-bit.png", {"-depth", "16"}, "type 6 depth 16", false},
        {"PNG48:magick-rgb-16-bit.png", {"-alpha", "off", "-depth", "16"}, "type 2 depth 16", true},
        {"PNG32:magick-interlaced.png", {"-interlace", "PNG"}, "type 6 depth 8 interlaced", false},
        {"PNG64:magick-interlaced-16-bit.png",
         {"-depth", "16", "-interlace", "PNG"},
         "type 6 depth 16 interlaced",
         false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"/usr/bin/convert", "source.png"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(c.name);
        const ToolResult r = Run(argv);
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        std::string name = c.name;
        // Drops a format prefix: in PNG32:magick-rgba.png the colon is at 5, so the name starts at
        // 6. With no colon, find gives npos, and npos + 1 wraps to 0, which keeps the whole name.
        name = name.substr(name.find(':') + 1);
        if (c.form) {
            EXPECT_EQ(PngForm(name), c.form) << name;
        }
        // The 16-bit files are checked against the 8-bit source too: a sample of 18 widens to 18 x
        // 257 = 4626 and must come back as 18.
        ExpectPixels(name, c.opaque ? Opaque(s_source) : s_source);
    }
    // What it writes that the reader must refuse, and why.
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"-define", "dds:compression=dxt1", "magick-dxt1.dds"},
         "compressed DXT1 data is not supported"},
        {{"-define", "dds:compression=dxt5", "magick-dxt5.dds"},
         "compressed DXT5 data is not supported"},
        {{"-resize", "256x256!", "-define", "dds:compression=none", "magick-256.dds"},
         "512 x 512 needed, the image is 256 x 256"},
        {{"-resize", "512x256!", "PNG32:magick-512x256.png"},
         "512 x 512 needed, the image is 512 x 256"},
    };
    // The output name is the last option of each case. The "!" in a size makes ImageMagick ignore
    // the proportions; without it, 512x256 would give a 256 x 256 image.
    for (const auto& [options, reason] : refused) {
        std::vector<std::string> argv = {"/usr/bin/convert", "source.png"};
        argv.insert(argv.end(), options.begin(), options.end());
        const ToolResult r = Run(argv);
        ASSERT_EQ(r.status, 0) << options.back() << "\n" << r.err;
        const std::string name = options.back().substr(options.back().find(':') + 1);
        ExpectRefused(name, reason);
    }
}

TEST_F(ToolImages, Nvcompress) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-rgb"}, nullptr},
        {{"-rgb", "-nomips"}, nullptr},
        {{"-bc1"}, "compressed DXT1 data is not supported"},
        {{"-bc3"}, "compressed DXT5 data is not supported"},
    };
    int n = 0;
    for (const auto& [options, reason] : cases) {
        // Numbered in table order, so each case has a file of its own: the first is
        // nvcompress-0.dds.
        const std::string name = "nvcompress-" + std::to_string(n++) + ".dds";
        std::vector<std::string> argv = {"/usr/bin/nvcompress"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"source.png", name});
        const ToolResult r = Run(argv);
        ASSERT_EQ(r.status, 0) << "nvcompress" << kInstall << "\n" << r.out << r.err;
        // A null reason marks an uncompressed case, which must give back the source with its
        // alpha.
        if (reason)
            ExpectRefused(name, reason);
        else
            ExpectPixels(name, s_source);
    }
}

}  // namespace
}  // namespace rezirod::test
