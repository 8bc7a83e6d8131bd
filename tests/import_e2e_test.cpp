// The built importer, run in a fresh folder as a user runs it, on containers
// extracted by the built extractor, with edits made by real image tools.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/container_builder.h"
#include "support/control_names.h"
#include "support/hostile_containers.h"
#include "support/importer_command.h"
#include "support/png_output.h"
#include "support/run_tool.h"

namespace rezirod::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kConvert = "/usr/bin/convert";  // ImageMagick itself
const std::string kPython = "/usr/bin/python3";   // with Debian's Pillow

const std::string kPrefix = "rezirod-import: ";

// A folder holding a container and what the extractor made of it.
struct Extracted {
    TempDir dir;
    Bytes container;
    Names files;  // the folder's names after the extraction
};

void ExtractInto(Extracted& e, const Bytes& container, const std::string& name = "in.bin",
                 std::vector<std::string> switches = {}) {
    e.container = container;
    ASSERT_TRUE(WriteBytes(e.dir / name, container));
    switches.push_back(name);
    const ToolResult r = RunTool(switches, e.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    e.files = e.dir.List();
}

Bytes SampleContainer() {
    TempDir d;
    const ToolResult r = RunProgram({REZIROD_SAMPLE_BINARY, d.path()}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadBytes(d / "sample.zorv");
}

Bytes RandomContainer() {
    return ContainerBuilder()
        .AddChunk(
            ChunkBuilder().AddTexture(RandomTexture(11)).AddTexture(RandomTexture(12)).Build())
        .AddChunk(EmptyChunk(40))
        .AddChunk(ChunkBuilder().AddTexture(RandomTexture(13)).Terminate().Build())
        .bytes();
}

// An image's pixels as 8-bit RGBA, decoded by ImageMagick.
Bytes Rgba(const std::string& folder, const std::string& image) {
    TempDir d;
    const ToolResult r =
        RunProgram({kConvert, image, "-depth", "8", "rgba:" + (d / "raw")}, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadBytes(d / "raw");
}

// RGBA bytes with the RGB of every clear pixel zeroed.
Bytes Cleared(Bytes rgba) {
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4)
        if (rgba[i + 3] == 0) std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(i), 3, 0);
    return rgba;
}

// Edits the DDS image `name` in the extraction's folder with ImageMagick's
// `ops`, stored again uncompressed, as extraction writes it.
bool EditDds(const Extracted& e, const std::string& name, const std::vector<std::string>& ops) {
    std::vector<std::string> argv{kConvert, name};
    argv.insert(argv.end(), ops.begin(), ops.end());
    argv.insert(argv.end(), {"-define", "dds:compression=none", name});
    return RunProgram(argv, e.dir.path()).status == 0;
}

// False only for a build without a PNG reader (-DREZIROD_PNG=OFF), which
// says so for any PNG file; the PNG cases skip there.
bool ImporterReadsPng(const std::string& dir) {
    // A PNG that is no image: a build without a PNG reader says so.
    Bytes junk(64, 1);
    WriteBytes(dir + "/zorv_img_0_0.png", junk);
    const ToolResult r = RunImporter({"in.bin", "out.bin"}, dir);
    fs::remove(dir + "/zorv_img_0_0.png");
    return r.err.find("DDS images only") == std::string::npos;
}

// Standard error of a run that found no image: checked by its parts.
const std::string kNoImage = "(no image)";

TEST(ImportCli, CommandLineTable) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "in.bin", RandomContainer()));
    const std::string usage =
        "Usage: rezirod-import [-n] [-r | --reduce[=image|edits]] [--dither] [--replace] "
        "[--palette] [--dry-run] [--images DIR] [--] <container> <output>\n";
    const std::string tryHelp = "Try 'rezirod-import --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string outStart;  // the start of standard output
        std::string err;       // standard error exactly
        bool writes;
    };
    const Case cases[] = {
        {{"--help"}, 0, usage + "Puts edited textures back", "", false},
        {{"-h", "in.bin"}, 0, usage, "", false},
        {{"in.bin", "out.bin", "--help"}, 0, usage, "", false},
        {{"--version"}, 0, "rezirod-import 0.01\n", "", false},
        {{"-V"}, 0, "rezirod-import 0.01\n", "", false},
        {{},
         2,
         "",
         kPrefix + "a container and an output are needed, 0 arguments were given\n" + usage +
             tryHelp,
         false},
        {{"in.bin"},
         2,
         "",
         kPrefix + "a container and an output are needed, 1 argument was given\n" + usage + tryHelp,
         false},
        {{"in.bin", "a", "b"},
         2,
         "",
         kPrefix + "a container and an output are needed, 3 arguments were given\n" + usage +
             tryHelp,
         false},
        {{"-x", "in.bin", "out.bin"},
         2,
         "",
         kPrefix + "unknown option '-x'\n" + usage + tryHelp,
         false},
        {{"--new", "in.bin", "out.bin"},
         2,
         "",
         kPrefix + "unknown option '--new'\n" + usage + tryHelp,
         false},
        {{"-nq", "in.bin", "out.bin"},
         2,
         "",
         kPrefix + "unknown option '-q'\n" + usage + tryHelp,
         false},
        // No image beside the container: said so, then the counts.
        {{"in.bin", "out.bin"}, 0, "", kNoImage, true},
        {{"-n", "in.bin", "out.bin"}, 0, "", kNoImage, true},
        {{"in.bin", "--new-palette", "out.bin"}, 0, "", kNoImage, true},
        {{"--", "in.bin", "out.bin"}, 0, "", kNoImage, true},
        {{"-nr", "--dither", "in.bin", "out.bin"}, 0, "", kNoImage, true},
        {{"--reduce=edits", "in.bin", "out.bin"}, 0, "", kNoImage, true},
        {{"--reduce=all", "in.bin", "out.bin"},
         2,
         "",
         kPrefix +
             "--reduce=all: the reduction is --reduce=image (the same as --reduce) or "
             "--reduce=edits\n" +
             usage + tryHelp,
         false},
        {{"--dither", "in.bin", "out.bin"},
         2,
         "",
         kPrefix + "--dither goes with --reduce\n" + usage + tryHelp,
         false},
        {{"-n", "--reduce=edits", "in.bin", "out.bin"},
         2,
         "",
         kPrefix +
             "--reduce=edits keeps the texture's palette, so it cannot go with --new-palette "
             "(which with --reduce repaints the whole image)\n" +
             usage + tryHelp,
         false},
        {{"--palette", "in.bin", "out.bin"}, 0, "", kNoImage, true},
        {{"--palette", "--replace", "--dry-run", "in.bin", "out.bin"}, 0, "", kNoImage, false},
        {{"--palette", "-n", "in.bin", "out.bin"},
         2,
         "",
         kPrefix +
             "--palette stores only the palette entries the image changes, so it cannot go "
             "with --new-palette\n" +
             usage + tryHelp,
         false},
        {{"-r", "in.bin", "out.bin", "--palette"},
         2,
         "",
         kPrefix +
             "--palette takes the image's indices as they stand, so it cannot go with "
             "--reduce\n" +
             usage + tryHelp,
         false},
        {{"--palette", "--reduce=edits", "in.bin", "out.bin"},
         2,
         "",
         kPrefix +
             "--palette takes the image's indices as they stand, so it cannot go with "
             "--reduce=edits\n" +
             usage + tryHelp,
         false},
        {{"--", "-n", "out.bin"}, 1, "", "", false},  // "-n" is a file name there
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        fs::remove(dir / "out.bin");
        const ToolResult r = RunImporter(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << shown << r.err;
        EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << shown << r.out;
        if (c.err == kNoImage) {
            // The folder as the program names it (under Wine a drive path).
            const std::string start = kPrefix + "no image of a texture was found in '";
            const std::string end =
                "': its 3 textures are read from zorv_img_0_0.dds or .png, zorv_img_0_1.dds or "
                ".png, zorv_img_2_0.dds or .png; the output is the container unchanged\n" +
                kPrefix + "3 textures: 0 re-encoded, 0 reduced, 3 unchanged\n";
            EXPECT_EQ(r.err.rfind(start, 0), 0u) << shown << r.err;
            EXPECT_TRUE(r.err.ends_with(end)) << shown << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << shown << r.err;
        } else if (c.status != 1) {
            EXPECT_EQ(r.err, c.err) << shown;
        } else {
            EXPECT_EQ(r.err.rfind(kPrefix + "cannot open '-n': ", 0), 0u) << shown << r.err;
        }
        EXPECT_EQ(fs::exists(dir / "out.bin"), c.writes) << shown;
        if (c.writes) {
            EXPECT_EQ(ReadBytes(dir / "out.bin"), ReadBytes(dir / "in.bin")) << shown;
        }
        EXPECT_EQ(dir.List(), (c.writes ? Names{"in.bin", "out.bin"} : Names{"in.bin"})) << shown;
    }
}

// With no edit, and with a PNG copy beside every DDS file (as make demo
// leaves them), the output is the container byte for byte.
// The extractor's DDS files, PNG copies of them beside them, and the
// extractor's own PNG files alone, RGBA (-p) and indexed (-i).
TEST(ImportCli, TheRoundTripWithNoEditGivesTheContainerBack) {
    for (const bool sample : {true, false}) {
        SCOPED_TRACE(sample ? "the sample container" : "a random container");
        const auto expectUnchanged = [](const Extracted& e, const char* ending) {
            const ToolResult r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
            const auto textures = std::count_if(e.files.begin(), e.files.end(),
                                                [&](const auto& f) { return f.ends_with(ending); });
            EXPECT_GT(textures, 0);
            EXPECT_EQ(r.err, kPrefix + std::to_string(textures) +
                                 " textures: 0 re-encoded, 0 "
                                 "reduced, " +
                                 std::to_string(textures) + " unchanged\n");
            EXPECT_EQ(ReadBytes(e.dir / "out.bin"), e.container);
            fs::remove(e.dir / "out.bin");
        };
        Extracted e;
        ExtractInto(e, sample ? SampleContainer() : RandomContainer());
        for (const bool pngCopies : {false, true}) {
            if (pngCopies) {
                if (!ImporterReadsPng(e.dir.path())) continue;
                for (const auto& name : e.files) {
                    if (!name.ends_with(".dds")) continue;
                    const std::string png = name.substr(0, name.size() - 3) + "png";
                    ASSERT_EQ(RunProgram({kConvert, name, png}, e.dir.path()).status, 0);
                }
            }
            expectUnchanged(e, ".dds");
        }
        for (const char* form : {"-p", "-i"}) {
            SCOPED_TRACE(form);
            Extracted p;
            ExtractInto(p, e.container, "in.bin", {form});
            if (!ImporterReadsPng(p.dir.path())) continue;
            EXPECT_EQ(std::count_if(p.files.begin(), p.files.end(),
                                    [](const auto& f) { return f.ends_with(".dds"); }),
                      0);
            expectUnchanged(p, ".png");
        }
    }
}

// Copies of unedited textures that differ only in what must not count: a
// 16-bit copy whose samples drifted by less than half a step (ImageMagick),
// and a copy whose clear pixels hide other RGB (Pillow). Each is no edit:
// the output is the container byte for byte.
const char* kPillowHide = R"(
import sys
from PIL import Image
im = Image.open('zorv_img_0_0.dds').convert('RGBA')
px = im.load()
for y in range(512):
    for x in range(512):
        if px[x, y][3] == 0:
            px[x, y] = (1, 2, 3, 0)
im.save(sys.argv[1])
)";

TEST(ImportCli, CopiesThatDifferOnlyInRoundingOrUnderClearAreUnchanged) {
    struct Case {
        const char* what;
        std::string image;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"ImageMagick at 16 bits, 0.1 % up",
         "zorv_img_2_0.png",
         {kConvert, "zorv_img_2_0.dds", "-depth", "16", "-evaluate", "add", "0.1%",
          "PNG64:zorv_img_2_0.png"}},
        {"Pillow, other RGB under alpha 0",
         "zorv_img_0_0.png",
         {kPython, "-c", kPillowHide, "zorv_img_0_0.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extracted e;
        ExtractInto(e, SampleContainer());
        if (!ImporterReadsPng(e.dir.path())) continue;
        const ToolResult t = RunProgram(c.command, e.dir.path());
        ASSERT_EQ(t.status, 0) << t.err;
        ASSERT_NE(ReadBytes(e.dir / c.image), Bytes{});
        const ToolResult r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadBytes(e.dir / "out.bin"), e.container);
    }
}

// One real tool's edit of one texture of the sample container.
struct ToolEdit {
    const char* name;
    std::string image;                 // the image file the edit leaves
    std::vector<std::string> command;  // run in the folder; {} = the Pillow script below
    bool png;
    bool newPalette;
    std::string printed;  // the importer's standard output
};

// Mirrors a corner of the pattern (zorv_img_2_0: its own colours only, and
// most of its pixels kept, as an edit by hand keeps them) or, for new
// palettes, paints a block of a colour the palette lacks with an odd alpha.
const char* kPillowFlop = R"(
import sys
from PIL import Image, ImageOps
im = Image.open('zorv_img_2_0.dds').convert('RGBA')
box = (0, 0, 128, 128)
im.paste(ImageOps.mirror(im.crop(box)), box)
im.save(sys.argv[1])
)";
const char* kPillowPaint = R"(
import sys
from PIL import Image
im = Image.open('zorv_img_2_0.dds').convert('RGBA')
px = im.load()
for y in range(20, 40):
    for x in range(100, 150):
        px[x, y] = (201, 13, 77, 101)
im.save(sys.argv[1])
)";

TEST(ImportCli, EditsByRealToolsComeBackFromTheOutput) {
    const std::vector<ToolEdit> edits = {
        {"ImageMagick DDS",
         "zorv_img_2_0.dds",
         {kConvert, "zorv_img_2_0.dds", "-region", "128x128+0+0", "-flop", "-define",
          "dds:compression=none", "zorv_img_2_0.dds"},
         false,
         false,
         "zorv_img_2_0.dds\n"},
        {"ImageMagick PNG",
         "zorv_img_2_0.png",
         {kConvert, "zorv_img_2_0.dds", "-region", "128x128+0+0", "-flop", "zorv_img_2_0.png"},
         true,
         false,
         "zorv_img_2_0.png\n"},
        {"Pillow DDS",
         "zorv_img_2_0.dds",
         {kPython, "-c", kPillowFlop, "zorv_img_2_0.dds"},
         false,
         false,
         "zorv_img_2_0.dds\n"},
        {"Pillow PNG",
         "zorv_img_2_0.png",
         {kPython, "-c", kPillowFlop, "zorv_img_2_0.png"},
         true,
         false,
         "zorv_img_2_0.png\n"},
        {"nvcompress -rgb (mipmaps too)",
         "zorv_img_2_0.dds",
         {"sh", "-c",
          "convert zorv_img_2_0.dds -region 128x128+0+0 -flop f.png && nvcompress -rgb f.png "
          "zorv_img_2_0.dds "
          ">/dev/null 2>&1 && rm f.png"},
         false,
         false,
         "zorv_img_2_0.dds\n"},
        {"Pillow PNG, new palette",
         "zorv_img_2_0.png",
         {kPython, "-c", kPillowPaint, "zorv_img_2_0.png"},
         true,
         true,
         "zorv_img_2_0.png (alpha rounded to the console's scale in 1000 pixels)\n"},
        {"ImageMagick DDS, new palette",
         "zorv_img_2_0.dds",
         {kConvert, "zorv_img_2_0.dds", "-fill", "#10FF20", "-draw", "rectangle 5,5,40,30",
          "-define", "dds:compression=none", "zorv_img_2_0.dds"},
         false,
         true,
         "zorv_img_2_0.dds\n"},
    };
    for (const ToolEdit& edit : edits) {
        SCOPED_TRACE(edit.name);
        Extracted e;
        ExtractInto(e, SampleContainer());
        if (edit.png && !ImporterReadsPng(e.dir.path())) continue;
        const Bytes before =
            Rgba(e.dir.path(), edit.image == "zorv_img_2_0.png" ? "zorv_img_2_0.dds" : edit.image);
        const ToolResult t = RunProgram(edit.command, e.dir.path());
        ASSERT_EQ(t.status, 0) << t.err;
        const Bytes edited = Rgba(e.dir.path(), edit.image);
        ASSERT_NE(edited, before) << "the tool changed nothing";

        std::vector<std::string> args = {"in.bin", "out.bin"};
        if (edit.newPalette) args.insert(args.begin(), "--new-palette");
        const ToolResult r = RunImporter(args, e.dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, edit.printed);
        EXPECT_EQ(r.err, kPrefix + "4 textures: 1 re-encoded, 0 reduced, 3 unchanged\n");

        // Extracted again in a folder of its own: the edited pixels, and
        // every other texture as it was.
        TempDir again;
        fs::copy_file(e.dir / "out.bin", again / "out.bin");
        const ToolResult x = RunTool({"out.bin"}, again.path());
        ASSERT_EQ(x.status, 0) << x.err;
        Bytes expected = edited;
        if (edit.newPalette && edit.printed.find("rounded") != std::string::npos)
            for (std::size_t i = 3; i < expected.size(); i += 4)
                if (expected[i] == 101) expected[i] = 102;  // the nearest alpha it can hold
        EXPECT_EQ(Rgba(again.path(), "zorv_img_2_0.dds"), expected);
        for (const char* other : {"zorv_img_0_0.dds", "zorv_img_0_1.dds", "zorv_img_2_1.dds"})
            EXPECT_EQ(ReadBytes(again / other), ReadBytes(e.dir / other)) << other;
    }
}

// A file that looks meant for a texture but is not read gets a line that
// names it and says why; other files get none. The output is still written.
TEST(ImportCli, NamesNearlyRightAreWarnedAboutOneLineEach) {
    Extracted e;
    ExtractInto(e, RandomContainer());
    // Where names are found in any case (Windows) the other case is read.
    const bool anyCase = std::getenv("REZIROD_TOOL_CRLF") != nullptr;
    struct Near {
        const char* file;
        std::string why;  // empty: no line
    };
    const std::string read = " is not read: ";
    const Near nears[] = {
        {"ZORV_IMG_0_1.DDS",
         anyCase ? "" : read + "names are read in lower case: rename it 'zorv_img_0_1.dds'"},
        {"notes.txt", ""},
        {"zorv_img_0_0 (1).png",
         read + "zorv_img_0_0's image is read from 'zorv_img_0_0.dds' or 'zorv_img_0_0.png'"},
        {"zorv_img_2_0.PNG",
         anyCase ? "" : read + "names are read in lower case: rename it 'zorv_img_2_0.png'"},
        {"zorv_img_2_0.dds.png",
         read + "zorv_img_2_0's image is read from 'zorv_img_2_0.dds' or 'zorv_img_2_0.png'"},
        {"zorv_img_3_9.dds", read + "the container has no chunk 3 entry 9"},
        {"zorv_img_x.dds", read + "the images read are named zorv_img_<chunk>_<entry>.dds or .png"},
    };
    std::string expected;
    for (const Near& n : nears) {
        // Where names are found in any case, another case is the image's
        // own name: no such file is made there.
        if (anyCase && std::string(n.file) != "notes.txt" && n.why.empty()) continue;
        // A copy of a texture's own image, so that a name read by mistake
        // would not change the output either.
        fs::copy_file(e.dir / "zorv_img_0_1.dds", e.dir / n.file);
        if (!n.why.empty()) expected += kPrefix + "'" + n.file + "'" + n.why + "\n";
    }
    const ToolResult r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected + kPrefix + "3 textures: 0 re-encoded, 0 reduced, 3 unchanged\n");
    EXPECT_EQ(ReadBytes(e.dir / "out.bin"), e.container);
}

// GIMP 2.10 in batch mode (Script-Fu) on the sample's pattern, whose clear
// pixels hide colours: its PNG export of the unedited image (which zeroes
// the hidden RGB and embeds its sRGB profile), an erase with Clear saved as
// DDS (which keeps the RGB it erased), anti-aliased lettering by its text
// tool saved as DDS, and the unedited image at 16-bit linear precision saved
// as PNG with its linear profile.
const char* kGimpEdits = R"(
(gimp-fonts-refresh)
(define (load) (car (gimp-file-load RUN-NONINTERACTIVE "zorv_img_0_0.dds" "zorv_img_0_0.dds")))
(define (dds i d name) (file-dds-save RUN-NONINTERACTIVE i d name name 0 0 0 0 -1 0 0 0 0 2.2 0 0 0.5))
(let* ((i (load)) (d (car (gimp-image-get-active-drawable i))))
  (file-png-save-defaults RUN-NONINTERACTIVE i d "noop.png" "noop.png")
  (gimp-image-delete i))
(let* ((i (load)) (d (car (gimp-image-get-active-drawable i))))
  (gimp-image-select-rectangle i CHANNEL-OP-REPLACE 100 100 80 60)
  (gimp-drawable-edit-clear d)
  (gimp-selection-none i)
  (dds i d "erased.dds")
  (gimp-image-delete i))
(gimp-context-set-foreground '(255 255 255))
(let* ((i (load))
       (t (car (gimp-text-fontname i -1 60 80 "Lettering" 0 TRUE 40 PIXELS "DejaVu Sans")))
       (m (car (gimp-image-merge-down i t CLIP-TO-IMAGE))))
  (dds i m "lettered.dds")
  (gimp-image-delete i))
(let* ((i (load)))
  (gimp-image-convert-precision i PRECISION-U16-LINEAR)
  (file-png-save-defaults RUN-NONINTERACTIVE i (car (gimp-image-get-active-drawable i))
                          "linear.png" "linear.png")
  (gimp-image-delete i))
)";

TEST(ImportCli, GimpsEditsComeBack) {
    Extracted e;
    ExtractInto(e, SampleContainer());
    TempDir gimp;  // GIMP's own files, and what it saves
    fs::copy_file(e.dir / "zorv_img_0_0.dds", gimp / "zorv_img_0_0.dds");
    const ToolResult g = RunProgram({"/usr/bin/env", "HOME=" + gimp.path(), "/usr/bin/gimp", "-i",
                                     "-d", "-f", "-b", kGimpEdits, "-b", "(gimp-quit 0)"},
                                    gimp.path());
    ASSERT_EQ(g.status, 0) << g.out << g.err;
    const auto use = [&](const char* made, const char* as) {
        fs::copy_file(gimp / made, e.dir / as, fs::copy_options::overwrite_existing);
    };

    // No edit, saved as PNG: unchanged, the output the container byte for byte.
    use("noop.png", "zorv_img_0_0.png");
    ToolResult r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(e.dir / "out.bin"), e.container);

    // No edit at 16-bit linear precision: converted back to sRGB, unchanged;
    // refused by name where the program converts no colours (Windows).
    use("linear.png", "zorv_img_0_0.png");
    r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    if (std::getenv("REZIROD_TOOL_CRLF") != nullptr) {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("which this build cannot convert to sRGB"), std::string::npos)
            << r.err;
    } else {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadBytes(e.dir / "out.bin"), e.container);
    }
    fs::remove(e.dir / "zorv_img_0_0.png");

    // The erase: taken without a reduction, the erased pixels clear.
    use("erased.dds", "zorv_img_0_0.dds");
    r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "zorv_img_0_0.dds\n");
    {
        TempDir again;
        fs::copy_file(e.dir / "out.bin", again / "out.bin");
        ASSERT_EQ(RunTool({"out.bin"}, again.path()).status, 0);
        const Bytes got = Rgba(again.path(), "zorv_img_0_0.dds");
        for (std::size_t y = 100; y < 160; ++y)
            for (std::size_t x = 100; x < 180; ++x) ASSERT_EQ(got[(y * 512 + x) * 4 + 3], 0);
    }

    // The lettering: refused as it is, taken with --reduce=edits.
    use("lettered.dds", "zorv_img_0_0.dds");
    r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("give --reduce"), std::string::npos) << r.err;
    r = RunImporter({"--reduce=edits", "in.bin", "out.bin"}, e.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("zorv_img_0_0.dds (reduced: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" pixels, 0 unedited, PSNR "), std::string::npos) << r.out;
    const Bytes before = Rgba(gimp.path(), "zorv_img_0_0.dds");
    const Bytes lettered = Rgba(gimp.path(), "lettered.dds");
    TempDir again;
    fs::copy_file(e.dir / "out.bin", again / "out.bin");
    ASSERT_EQ(RunTool({"out.bin"}, again.path()).status, 0);
    const Bytes got = Rgba(again.path(), "zorv_img_0_0.dds");
    std::size_t moved = 0;
    for (std::size_t i = 0; i < got.size(); i += 4)
        moved += std::equal(&before[i], &before[i] + 4, &lettered[i]) &&
                 !std::equal(&got[i], &got[i] + 4, &lettered[i]);
    EXPECT_EQ(moved, 0u) << "unedited pixels changed colour";
}

// GIMP 2.10 in batch mode opens the sample's pattern as the extractor's RGBA
// PNG file (-p) and exports it as PNG, with the colour of its clear pixels
// kept (file-png-save2's last argument; by default GIMP zeroes it): no dialog,
// and the export holds exactly the pixels it opened, which the importer takes
// as unchanged.
const char* kGimpReexport = R"(
(let* ((i (car (gimp-file-load RUN-NONINTERACTIVE "zorv_img_0_0.png" "zorv_img_0_0.png")))
       (d (car (gimp-image-get-active-drawable i))))
  (file-png-save2 RUN-NONINTERACTIVE i d "exported.png" "exported.png" 0 9 0 0 0 0 0 0 1)
  (gimp-image-delete i))
)";

TEST(ImportCli, GimpOpensAPngOfTheExtractorAndExportsItUnchanged) {
    Extracted e;
    ExtractInto(e, SampleContainer(), "in.bin", {"-p"});
    TempDir gimp;
    fs::copy_file(e.dir / "zorv_img_0_0.png", gimp / "zorv_img_0_0.png");
    const ToolResult g = RunProgram({"/usr/bin/env", "HOME=" + gimp.path(), "/usr/bin/gimp", "-i",
                                     "-d", "-f", "-b", kGimpReexport, "-b", "(gimp-quit 0)"},
                                    gimp.path());
    ASSERT_EQ(g.status, 0) << g.out << g.err;
    const StoredPng opened = ReadStoredPng(ReadBytes(e.dir / "zorv_img_0_0.png"));
    const StoredPng exported = ReadStoredPng(ReadBytes(gimp / "exported.png"));
    ASSERT_TRUE(opened.ok) << opened.reason;
    ASSERT_TRUE(exported.ok) << exported.reason;
    EXPECT_EQ(exported.colourType, 6);
    EXPECT_EQ(exported.bitDepth, 8);
    // The sample's pattern has clear pixels that hide colours: kept too.
    std::size_t hidden = 0;
    for (std::size_t i = 0; i + 4 <= opened.samples.size(); i += 4)
        hidden += opened.samples[i + 3] == 0 && opened.samples[i] != 0;
    EXPECT_GT(hidden, 0u);
    EXPECT_TRUE(exported.samples == opened.samples) << "GIMP's export changed pixels";

    fs::copy_file(gimp / "exported.png", e.dir / "zorv_img_0_0.png",
                  fs::copy_options::overwrite_existing);
    const ToolResult r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(e.dir / "out.bin"), e.container);
}

// Runs the importer in a folder that must be left as it was: no output, no
// temporary. Returns its standard error.
std::string ExpectRefused(const Extracted& e, const std::vector<std::string>& args) {
    const Names before = e.dir.List();
    const ToolResult r = RunImporter(args, e.dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(e.dir.List(), before);
    EXPECT_EQ(ReadBytes(e.dir / "in.bin"), e.container);
    const std::string last = kPrefix + "nothing written: 'out.bin' is left as it was\n";
    EXPECT_TRUE(r.err.ends_with(last)) << r.err;
    return r.err.substr(0, r.err.size() - std::min(r.err.size(), last.size()));
}

// An unedited texture saved as PNG with Ghostscript's sRGB profile, which
// is sRGB within 0.51 of a step (converting through it at 8 bits would put
// some values 1 off): unchanged, the output the container byte for byte, on
// every build. The same file with its iCCP chunk moved behind the image
// data, where PNG does not allow it: refused, naming the chunk, never taken
// as if it had no profile.
TEST(ImportCli, AnSrgbProfileChangesNothingAndAMisplacedOneIsRefused) {
    const std::string profile = "/usr/share/color/icc/ghostscript/srgb.icc";
    ASSERT_TRUE(fs::exists(profile)) << profile << " is not installed (Debian's ghostscript)";
    Extracted e;
    ExtractInto(e, SampleContainer());
    ASSERT_EQ(RunProgram({kConvert, "zorv_img_0_0.dds", "-profile", profile, "zorv_img_0_0.png"},
                         e.dir.path())
                  .status,
              0);
    fs::remove(e.dir / "zorv_img_0_0.dds");
    ToolResult r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(e.dir / "out.bin"), e.container);
    fs::remove(e.dir / "out.bin");

    // Chunks are a length, a type, the data and a CRC over the type and the
    // data: moved whole, a chunk keeps its CRC.
    Bytes png = ReadBytes(e.dir / "zorv_img_0_0.png");
    const auto chunkAt = [&png](const char* type) {
        for (std::size_t at = 8; at + 12 <= png.size();) {
            const std::size_t length = static_cast<std::size_t>(png[at]) << 24 |
                                       static_cast<std::size_t>(png[at + 1]) << 16 |
                                       static_cast<std::size_t>(png[at + 2]) << 8 | png[at + 3];
            if (std::equal(type, type + 4, &png[at + 4])) return std::pair{at, length + 12};
            at += length + 12;
        }
        return std::pair{png.size(), std::size_t{0}};
    };
    const auto [iccp, iccpSize] = chunkAt("iCCP");
    ASSERT_LT(iccp, png.size()) << "ImageMagick wrote no iCCP chunk";
    const Bytes chunk(png.begin() + static_cast<std::ptrdiff_t>(iccp),
                      png.begin() + static_cast<std::ptrdiff_t>(iccp + iccpSize));
    png.erase(png.begin() + static_cast<std::ptrdiff_t>(iccp),
              png.begin() + static_cast<std::ptrdiff_t>(iccp + iccpSize));
    const std::size_t iend = chunkAt("IEND").first;
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(iend), chunk.begin(), chunk.end());
    ASSERT_TRUE(WriteBytes(e.dir / "zorv_img_0_0.png", png));
    r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zorv_img_0_0.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("its iCCP chunk comes after the image data (IDAT), where PNG does not "
                         "allow it"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(e.dir / "out.bin"));
}

TEST(ImportCli, APixelOutsideThePaletteIsRefusedWithWhatToDo) {
    Extracted e;
    ExtractInto(e, SampleContainer());
    ASSERT_TRUE(
        EditDds(e, "zorv_img_2_0.dds", {"-fill", "#10FF20", "-draw", "rectangle 5,7,40,30"}));
    e.files = e.dir.List();
    EXPECT_EQ(ExpectRefused(e, {"in.bin", "out.bin"}),
              kPrefix +
                  "cannot import 'zorv_img_2_0.dds': 864 pixels have a colour that the texture's "
                  "palette does not hold, the first at x 5, y 7 (red 16, green 255, blue 32, "
                  "alpha 255); give --reduce to bring the image within 255 colours "
                  "(--reduce=edits keeps every unedited pixel as it is), or --new-palette to "
                  "store a new palette\n");
    // The swatch holds every colour of its palette: one more is one too many.
    ASSERT_TRUE(EditDds(e, "zorv_img_2_1.dds", {"-fill", "#10FF20", "-draw", "point 3,3"}));
    const std::string err = ExpectRefused(e, {"-n", "in.bin", "out.bin"});
    EXPECT_NE(err.find(kPrefix + "cannot import 'zorv_img_2_1.dds': a new palette holds 255 "
                                 "colours besides clear, the image has 256; give --reduce as well "
                                 "to reduce it to 255\n"),
              std::string::npos)
        << err;
}

// Lettering by ImageMagick (white, anti-aliased DejaVu Sans) over a texture:
// refused as it is, taken with each reduction, which says on standard output
// what it cost; with --reduce=edits no unedited pixel changes colour, and
// the colours reported are those extraction gives.
TEST(ImportCli, LetteringIsTakenWithAReduction) {
    Extracted e;
    ExtractInto(e, SampleContainer());
    const Bytes before = Rgba(e.dir.path(), "zorv_img_2_0.dds");
    ASSERT_TRUE(EditDds(e, "zorv_img_2_0.dds",
                        {"-fill", "white", "-font", "DejaVu-Sans", "-pointsize", "40", "-annotate",
                         "+60+120", "Lettering"}));
    const Bytes edited = Rgba(e.dir.path(), "zorv_img_2_0.dds");
    e.files = e.dir.List();
    EXPECT_NE(ExpectRefused(e, {"in.bin", "out.bin"}).find("give --reduce"), std::string::npos);
    struct Case {
        std::vector<std::string> options;
        bool keepsUnedited;
    };
    const Case cases[] = {
        {{"--reduce=edits"}, true},
        {{"--reduce=edits", "--dither"}, true},
        {{"-r"}, false},
        {{"-n", "--reduce"}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& o : c.options) shown += o + " ";
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"in.bin", "out.bin"});
        const ToolResult r = RunImporter(args, e.dir.path());
        ASSERT_EQ(r.status, 0) << shown << r.err;
        EXPECT_EQ(r.err, kPrefix + "4 textures: 0 re-encoded, 1 reduced, 3 unchanged\n") << shown;
        // The same bytes from this build's own program (under the Windows
        // suite: the Linux program against the Windows one).
        std::vector<std::string> here = c.options;
        here.insert(here.end(), {"in.bin", "here.bin"});
        ASSERT_EQ(RunCommand({REZIROD_IMPORT_BINARY}, here, e.dir.path()).status, 0) << shown;
        EXPECT_EQ(ReadBytes(e.dir / "here.bin"), ReadBytes(e.dir / "out.bin")) << shown;
        TempDir again;
        fs::copy_file(e.dir / "out.bin", again / "out.bin");
        ASSERT_EQ(RunTool({"out.bin"}, again.path()).status, 0);
        const Bytes got = Rgba(again.path(), "zorv_img_2_0.dds");
        std::size_t changed = 0, unedited = 0;
        for (std::size_t i = 0; i < got.size(); i += 4) {
            const bool same = std::equal(&got[i], &got[i] + 4, &edited[i]);
            changed += !same;
            unedited += !same && std::equal(&before[i], &before[i] + 4, &edited[i]);
        }
        EXPECT_GT(changed, 0u) << shown;
        if (c.keepsUnedited) {
            EXPECT_EQ(unedited, 0u) << shown;
        }
        const std::string line = "zorv_img_2_0.dds (reduced: " + std::to_string(changed) +
                                 " pixels, " + std::to_string(unedited) + " unedited, PSNR ";
        EXPECT_EQ(r.out.rfind(line, 0), 0u) << shown << r.out;
        EXPECT_TRUE(r.out.ends_with(" dB)\n")) << shown << r.out;
    }
}

TEST(ImportCli, TwoDifferentEditsOfOneTextureAreRefused) {
    Extracted e;
    ExtractInto(e, SampleContainer());
    if (!ImporterReadsPng(e.dir.path())) GTEST_SKIP() << "this build reads DDS images only";
    ASSERT_EQ(RunProgram({kConvert, "zorv_img_2_0.dds", "-flop", "zorv_img_2_0.png"}, e.dir.path())
                  .status,
              0);
    ASSERT_TRUE(EditDds(e, "zorv_img_2_0.dds", {"-flip"}));
    e.files = e.dir.List();
    EXPECT_EQ(ExpectRefused(e, {"in.bin", "out.bin"}),
              kPrefix +
                  "'zorv_img_2_0.dds' and 'zorv_img_2_0.png' both differ from the texture "
                  "and from each other; remove the one that is not the edit\n");
}

// Damaged images in place of a texture's image: each is refused by name.
TEST(ImportCli, DamagedImagesLeaveNoOutputAndNoTemporary) {
    struct Case {
        const char* name;
        std::string file;               // the image's name
        std::vector<std::string> make;  // makes it from zorv_img_0_0.dds, in the folder
        std::string says;               // part of the reason
    };
    const std::string py = kPython;
    const std::vector<Case> cases = {
        {"DDS cut short",
         "zorv_img_0_0.dds",
         {"truncate", "-s", "5000", "zorv_img_0_0.dds"},
         "cannot read 'zorv_img_0_0.dds': "},
        {"DDS header only",
         "zorv_img_0_0.dds",
         {"truncate", "-s", "100", "zorv_img_0_0.dds"},
         "cannot read 'zorv_img_0_0.dds': "},
        {"DDS of 256 x 256",
         "zorv_img_0_0.dds",
         {kConvert, "zorv_img_0_0.dds", "-resize", "256x256", "-define", "dds:compression=none",
          "zorv_img_0_0.dds"},
         "256"},
        {"DDS compressed",
         "zorv_img_0_0.dds",
         {kConvert, "zorv_img_0_0.dds", "-define", "dds:compression=dxt1", "zorv_img_0_0.dds"},
         "DXT1"},
        {"DDS claiming 65536 x 65536",
         "zorv_img_0_0.dds",
         {py, "-c",
          "import "
          "struct\nb=bytearray(open('zorv_img_0_0.dds','rb').read())\nb[12:20]=struct.pack('<II',"
          "65536,65536)\nopen('zorv_img_0_0.dds','wb').write(b)"},
         "65536"},
        {"not an image",
         "zorv_img_0_0.dds",
         {"sh", "-c", "head -c 3000 /dev/urandom > zorv_img_0_0.dds"},
         "cannot read 'zorv_img_0_0.dds': "},
        {"larger than any image",
         "zorv_img_0_0.dds",
         {"truncate", "-s", "100M", "zorv_img_0_0.dds"},
         "more than any 512 x 512 image"},
        {"PNG cut short",
         "zorv_img_0_0.png",
         {"sh", "-c", "convert zorv_img_0_0.dds png:- | head -c 2000 > zorv_img_0_0.png"},
         "cannot read 'zorv_img_0_0.png': "},
        {"PNG of 512 x 256",
         "zorv_img_0_0.png",
         {kConvert, "zorv_img_0_0.dds", "-resize", "512x256!", "zorv_img_0_0.png"},
         "256"},
        {"PNG claiming 100000 x 100000",
         "zorv_img_0_0.png",
         {py, "-c",
          "import struct,zlib\nfrom PIL import "
          "Image\nImage.open('zorv_img_0_0.dds').save('zorv_img_0_0.png')\nb=bytearray(open('zorv_"
          "img_0_0.png','rb').read())\nb[16:24]=struct.pack('>II',100000,100000)\nb[29:33]=struct."
          "pack('>I',zlib.crc32(bytes(b[12:29])))\nopen('zorv_img_0_0.png','wb').write(b)"},
         "100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extracted e;
        ExtractInto(e, SampleContainer());
        if (c.file.ends_with(".png") && !ImporterReadsPng(e.dir.path())) continue;
        const ToolResult m = RunProgram(c.make, e.dir.path());
        ASSERT_EQ(m.status, 0) << m.err;
        const std::string err = ExpectRefused(e, {"in.bin", "out.bin"});
        EXPECT_EQ(err.rfind(kPrefix + "cannot read '" + c.file + "': ", 0), 0u) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// A damaged PNG file is refused in the words every reader gives (the
// page's among them): a pixel changed in a stored deflate block, so that
// only the zlib checksum tells; IHDR's CRC; image data cut off.
TEST(ImportCli, DamagedPngFilesAreRefusedInEveryReadersWords) {
    const std::string save =
        "from PIL import Image\nimport struct,zlib\n"
        "Image.open('zorv_img_0_0.dds').save('zorv_img_0_0.png',"
        "compress_level=0)\nb=bytearray(open('zorv_img_0_0.png','rb').read())\n"
        "i=b.index(b'IDAT')\n";
    const std::string write = "open('zorv_img_0_0.png','wb').write(b)\n";
    struct Case {
        const char* name;
        std::string script;  // from `save` on, `b` the file and `i` its first IDAT's type
        std::string reason;  // "@" for the first IDAT chunk's offset
    };
    const Case cases[] = {
        {"a pixel changed in a stored block",
         "b[i+4+2+5+1+40]^=0xC3\nn=struct.unpack('>I',b[i-4:i])[0]\n"
         "b[i+4+n:i+8+n]=struct.pack('>I',zlib.crc32(bytes(b[i:i+4+n])))\n",
         "damaged PNG file: its image data (IDAT) fail their checksum (Adler-32)"},
        {"IHDR's CRC", "b[29]^=1\n", "damaged PNG file: its IHDR chunk at byte 8 fails its CRC"},
        {"cut off in its image data", "b=b[:i-4+100]\n",
         "damaged PNG file: it is cut off at byte @+100, inside its IDAT chunk at byte @"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extracted e;
        ExtractInto(e, SampleContainer());
        if (!ImporterReadsPng(e.dir.path())) GTEST_SKIP() << "this build reads DDS images only";
        const ToolResult m = RunProgram({kPython, "-c", save + c.script + write}, e.dir.path());
        ASSERT_EQ(m.status, 0) << m.err;
        const Bytes png = ReadBytes(e.dir / "zorv_img_0_0.png");
        const std::string text(png.begin(), png.end());
        const std::size_t idat = text.find("IDAT") - 4;
        std::string reason = c.reason;
        for (std::size_t at; (at = reason.find("@+100")) != std::string::npos;)
            reason.replace(at, 5, std::to_string(idat + 100));
        for (std::size_t at; (at = reason.find('@')) != std::string::npos;)
            reason.replace(at, 1, std::to_string(idat));
        EXPECT_EQ(ExpectRefused(e, {"in.bin", "out.bin"}),
                  kPrefix + "cannot read 'zorv_img_0_0.png': " + reason + "\n");
    }
}

TEST(ImportCli, DamagedContainersAreRefusedWhole) {
    int tried = 0;
    for (const HostileCase& c : HostileCases()) {
        if (c.status == 0 || c.file.size > (16u << 20)) continue;
        SCOPED_TRACE(c.name);
        ++tried;
        Extracted e;
        e.container = c.file.Flatten();
        ASSERT_TRUE(WriteBytes(e.dir / "in.bin", e.container));
        RunTool({"in.bin"}, e.dir.path());  // what extraction keeps, as the user has it
        const std::string err = ExpectRefused(e, {"in.bin", "out.bin"});
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    EXPECT_GE(tried, 5);
}

TEST(ImportCli, TheOutputMayReplaceTheContainerItself) {
    Extracted e;
    ExtractInto(e, RandomContainer());
    // Colours of the texture's own: its first row moved by one pixel.
    ASSERT_TRUE(EditDds(e, "zorv_img_0_1.dds", {"-region", "128x128+0+0", "-roll", "+1+0"}));
    const Bytes edited = Rgba(e.dir.path(), "zorv_img_0_1.dds");
    const ToolResult r = RunImporter({"in.bin", "in.bin"}, e.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "zorv_img_0_1.dds\n");
    EXPECT_EQ(e.dir.List(), e.files);  // no temporary left, nothing else new
    EXPECT_NE(ReadBytes(e.dir / "in.bin"), e.container);
    TempDir again;
    fs::copy_file(e.dir / "in.bin", again / "in.bin");
    ASSERT_EQ(RunTool({"in.bin"}, again.path()).status, 0);
    // Clear pixels are clear whatever their RGB: the roll moved some onto
    // opaque texels, which index 0 now gives.
    EXPECT_EQ(Cleared(Rgba(again.path(), "zorv_img_0_1.dds")), Cleared(edited));
}

// A command that may hang on today's faults, ended after a while instead
// (status 124) so that the test fails rather than waits.
std::vector<std::string> Timed(std::vector<std::string> command) {
    command.insert(command.begin(), {"timeout", "60"});
    return command;
}

// An extraction with one texture edited in its own colours, so that an
// import prints one name: zorv_img_0_1.dds.
void ExtractAndEdit(Extracted& e) {
    ExtractInto(e, RandomContainer());
    ASSERT_TRUE(EditDds(e, "zorv_img_0_1.dds", {"-region", "128x128+0+0", "-roll", "+1+0"}));
    e.files = e.dir.List();
}

std::string NothingWritten(const std::string& output) {
    return kPrefix + "nothing written: '" + output + "' is left as it was\n";
}

// Of the texture's visible pixels in `before` (alpha above 0), the share
// that `after` has exactly: what the importer judges an image by.
double KeptShare(const Bytes& before, const Bytes& after) {
    std::size_t visible = 0, kept = 0;
    for (std::size_t i = 0; i + 4 <= before.size() && i + 4 <= after.size(); i += 4) {
        if (before[i + 3] == 0) continue;
        ++visible;
        kept += std::equal(&before[i], &before[i] + 4, &after[i]);
    }
    return visible == 0 ? 1.0 : static_cast<double>(kept) / static_cast<double>(visible);
}

const char* kPillowRecolour = R"(
import sys
from collections import Counter
from PIL import Image
im = Image.open('zorv_img_2_0.dds').convert('RGBA')
px = im.load()
counts = Counter(px[x, y] for y in range(512) for x in range(512) if px[x, y][3] > 0)
colour = counts.most_common(1)[0][0]
for y in range(512):
    for x in range(512):
        if px[x, y] == colour:
            px[x, y] = (255 - colour[0], 255 - colour[1], 255 - colour[2], colour[3])
im.save(sys.argv[1])
)";
const char* kPillowPaste = R"(
import sys
from PIL import Image
im = Image.open('zorv_img_2_0.dds').convert('RGBA')
other = Image.open('zorv_img_0_0.dds').convert('RGBA')
box = (64, 64, 320, 320)
im.paste(other.crop(box), box)
im.save(sys.argv[1])
)";

// Edits made by hand keep far more than a quarter of the texture's visible
// pixels, and are taken without --replace: lettering, an erased region, the
// most common colour recoloured everywhere, a region pasted from another
// texture. Each case prints the share it keeps.
TEST(ImportCli, EditsByHandKeepFarMoreThanAQuarter) {
    struct Case {
        const char* name;
        std::vector<std::string> command;  // run in the folder
    };
    const Case cases[] = {
        {"lettering",
         {kConvert, "zorv_img_2_0.dds", "-fill", "white", "-font", "DejaVu-Sans", "-pointsize",
          "40", "-annotate", "+60+120", "Lettering", "-define", "dds:compression=none",
          "zorv_img_2_0.dds"}},
        {"erased region",
         {kConvert, "zorv_img_2_0.dds", "-region", "256x256+128+128", "-alpha", "transparent",
          "+region", "-define", "dds:compression=none", "zorv_img_2_0.dds"}},
        {"recoloured colour", {kPython, "-c", kPillowRecolour, "zorv_img_2_0.dds"}},
        {"pasted region", {kPython, "-c", kPillowPaste, "zorv_img_2_0.dds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extracted e;
        ExtractInto(e, SampleContainer());
        const Bytes before = Rgba(e.dir.path(), "zorv_img_2_0.dds");
        const ToolResult edit = RunProgram(c.command, e.dir.path());
        ASSERT_EQ(edit.status, 0) << edit.err;
        const Bytes after = Rgba(e.dir.path(), "zorv_img_2_0.dds");
        ASSERT_NE(before, after);
        const double share = KeptShare(before, after);
        std::printf("%s keeps %.1f%% of the visible pixels\n", c.name, share * 100);
        EXPECT_GT(share, 0.5);
        const ToolResult r = RunImporter({"--reduce=edits", "in.bin", "out.bin"}, e.dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("zorv_img_2_0.dds", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("replaced"), std::string::npos) << r.out;
    }
}

// Two containers extracted into one folder share the names of their
// textures: the other's images are refused, each by name with the share it
// keeps, and nothing is written; with --replace they are taken, and each
// line says how much of its texture it replaced.
TEST(ImportCli, AnotherContainersImagesAreRefusedUnlessReplaced) {
    Extracted e;
    ExtractInto(e, SampleContainer());
    const Bytes other = RandomContainer();
    ASSERT_TRUE(WriteBytes(e.dir / "b.bin", other));
    ASSERT_EQ(RunTool({"b.bin"}, e.dir.path()).status, 0);
    e.files = e.dir.List();
    const ToolResult r = RunImporter({"-n", "--reduce", "in.bin", "out.bin"}, e.dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(e.dir.List(), e.files);
    for (const char* name : {"zorv_img_0_0.dds", "zorv_img_0_1.dds", "zorv_img_2_0.dds"}) {
        const std::string line = kPrefix + "cannot import '" + name + "': it keeps ";
        const std::size_t at = r.err.find(line);
        ASSERT_NE(at, std::string::npos) << name << "\n" << r.err;
        const std::string rest = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_NE(rest.find("% of its texture's visible pixels ("), std::string::npos) << rest;
        EXPECT_NE(rest.find("so it may be another container's image; give --replace to take it "
                            "anyway"),
                  std::string::npos)
            << rest;
    }
    EXPECT_TRUE(r.err.ends_with(NothingWritten("out.bin"))) << r.err;

    const ToolResult taken =
        RunImporter({"-n", "--reduce", "--replace", "in.bin", "out.bin"}, e.dir.path());
    ASSERT_EQ(taken.status, 0) << taken.err;
    // Extracted again, the output gives the other container's images.
    TempDir again;
    fs::copy_file(e.dir / "out.bin", again / "out.bin");
    ASSERT_EQ(RunTool({"out.bin"}, again.path()).status, 0);
    EXPECT_EQ(Cleared(Rgba(again.path(), "zorv_img_0_1.dds")),
              Cleared(Rgba(e.dir.path(), "zorv_img_0_1.dds")));
    std::size_t whole = 0;  // lines that say the whole texture was replaced
    for (std::size_t at = 0;
         (at = taken.out.find(" visible pixels, 100.0%)\n", at)) != std::string::npos; ++at)
        ++whole;
    EXPECT_EQ(whole, 3u) << taken.out;
    // The random textures share no visible pixel with the sample's.
    for (const char* name : {"zorv_img_0_0.dds", "zorv_img_0_1.dds", "zorv_img_2_0.dds"})
        EXPECT_NE(taken.out.find(std::string(name) + " (replaced: "), std::string::npos)
            << taken.out;
}

// A dry run prints what the real run prints, on both streams, with its
// status, and leaves an existing output as it was (its bytes and its time)
// with no temporary beside it: for an import that would succeed and for one
// that would be refused.
TEST(ImportCli, ADryRunSaysWhatTheRunWouldAndWritesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> edit;  // ImageMagick's operations on zorv_img_0_1.dds
        int status;
    };
    const Case cases[] = {
        {"taken", {"-region", "128x128+0+0", "-roll", "+1+0"}, 0},
        {"refused", {"-region", "16x16+0+0", "-fill", "rgb(1,2,3)", "-colorize", "100"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extracted e;
        ExtractInto(e, RandomContainer());
        ASSERT_TRUE(EditDds(e, "zorv_img_0_1.dds", c.edit));
        const Bytes old = {'o', 'l', 'd'};
        ASSERT_TRUE(WriteBytes(e.dir / "out.bin", old));
        const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24);
        fs::last_write_time(e.dir / "out.bin", then);
        const Names files = e.dir.List();
        const ToolResult dry = RunImporter({"--dry-run", "in.bin", "out.bin"}, e.dir.path());
        EXPECT_EQ(dry.status, c.status) << dry.err;
        EXPECT_EQ(e.dir.List(), files);
        EXPECT_EQ(ReadBytes(e.dir / "out.bin"), old);
        EXPECT_EQ(fs::last_write_time(e.dir / "out.bin"), then);
        const ToolResult real = RunImporter({"in.bin", "out.bin"}, e.dir.path());
        EXPECT_EQ(real.status, c.status);
        EXPECT_EQ(dry.out, real.out);
        EXPECT_EQ(dry.err, real.err);
        EXPECT_EQ(ReadBytes(e.dir / "out.bin") == old, c.status != 0);
    }
}

// --images DIR reads the images from DIR, not the current folder, and the
// warnings about names nearly right are about DIR's files; a DIR that is
// missing or no folder is refused, with nothing written.
TEST(ImportCli, TheImagesMayComeFromAFolderOfTheirOwn) {
    Extracted e;
    ExtractAndEdit(e);
    TempDir work;
    ASSERT_TRUE(WriteBytes(work / "in.bin", e.container));
    // The current folder holds an unedited extraction and a near miss of its own.
    ASSERT_EQ(RunTool({"in.bin"}, work.path()).status, 0);
    ASSERT_TRUE(WriteBytes(work / "zorv_img_0_0 (2).png", {}));
    ASSERT_TRUE(WriteBytes(e.dir / "zorv_img_0_0 (1).png", {}));
    const ToolResult r = RunImporter({"--images", e.dir.path(), "in.bin", "out.bin"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "zorv_img_0_1.dds\n");
    EXPECT_EQ(r.err, kPrefix +
                         "'zorv_img_0_0 (1).png' is not read: zorv_img_0_0's image is read "
                         "from 'zorv_img_0_0.dds' or 'zorv_img_0_0.png'\n" +
                         kPrefix + "3 textures: 1 re-encoded, 0 reduced, 2 unchanged\n");
    // The same output as an import run in the images' folder.
    ASSERT_EQ(RunImporter({"in.bin", "here.bin"}, e.dir.path()).status, 0);
    EXPECT_EQ(ReadBytes(work / "out.bin"), ReadBytes(e.dir / "here.bin"));
    // The same with '=', and an empty folder of images: the line names it.
    TempDir empty;
    const ToolResult none =
        RunImporter({"--images=" + empty.path(), "in.bin", "none.bin"}, work.path());
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.err.find("no image of a texture was found in '" + empty.path() + "'"),
              std::string::npos)
        << none.err;
    EXPECT_EQ(ReadBytes(work / "none.bin"), e.container);
    // The system's reason is its own (the Windows programs give Windows'
    // words); the rest of the line, and what follows it, is the program's.
    const bool windows = ToolIsWindows();
    const std::string cannotRead = kPrefix + "cannot read the images' folder '";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string head;    // the first line begins so
        std::string reason;  // on POSIX it ends so
        std::string rest;    // what follows the first line
    } refused[] = {
        {{"--images", work / "missing", "in.bin", "x.bin"},
         1,
         cannotRead + (work / "missing") + "': ",
         "No such file or directory",
         NothingWritten("x.bin")},
        {{"--images", work / "in.bin", "in.bin", "x.bin"},
         1,
         cannotRead + (work / "in.bin") + "': ",
         "Not a directory",
         NothingWritten("x.bin")},
        {{"in.bin", "x.bin", "--images"},
         2,
         kPrefix + "--images needs the folder of the images",
         "",
         "Usage: rezirod-import "},
    };
    for (const auto& c : refused) {
        const ToolResult f = RunImporter(c.args, work.path());
        EXPECT_EQ(f.status, c.status) << f.err;
        const std::size_t end = f.err.find('\n');
        ASSERT_NE(end, std::string::npos) << f.err;
        const std::string first = f.err.substr(0, end);
        EXPECT_EQ(first.rfind(c.head, 0), 0u) << f.err;
        if (!windows) {
            EXPECT_EQ(first, c.head + c.reason);
        }
        EXPECT_EQ(f.err.compare(end + 1, c.rest.size(), c.rest), 0) << f.err;
        EXPECT_FALSE(fs::exists(work / "x.bin"));
    }
}

// Status 0 exactly when the output took its name: a standard output that
// cannot take the names (a full disk, a pipe with no reader) leaves the
// output, the container itself included, as it was. With SIGPIPE at its
// default the run ends by it; otherwise status 1.
TEST(ImportCli, TheStatusSaysWhetherTheOutputWasWritten) {
    enum class Stdout { kFile, kFullDisk, kClosedPipe, kClosedPipeIgnored };
    struct Case {
        const char* name;
        Stdout to;
    };
    const Case cases[] = {
        {"a file", Stdout::kFile},
        {"a full disk", Stdout::kFullDisk},
        {"a closed pipe, SIGPIPE by default", Stdout::kClosedPipe},
        {"a closed pipe, SIGPIPE ignored", Stdout::kClosedPipeIgnored},
    };
    for (const Case& c : cases) {
        for (const std::string output : {"out.bin", "in.bin"}) {
            SCOPED_TRACE(std::string(c.name) + ", output " + output);
            Extracted e;
            ExtractAndEdit(e);
            const std::vector<std::string> args = {"in.bin", output};
            ToolResult r;
            switch (c.to) {
                case Stdout::kFile:
                    r = RunImporter(args, e.dir.path());
                    break;
                case Stdout::kFullDisk:
                    r = RunCommand(ImporterCommand(), args, e.dir.path(), "/dev/full");
                    break;
                case Stdout::kClosedPipe:
                case Stdout::kClosedPipeIgnored:
                    r = RunCommandIntoClosedPipe(ImporterCommand(), args, e.dir.path(),
                                                 c.to == Stdout::kClosedPipeIgnored);
                    break;
            }
            if (c.to == Stdout::kFile) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, "zorv_img_0_1.dds\n");
                Names written = e.files;
                if (output == "out.bin") written.push_back("out.bin");
                std::sort(written.begin(), written.end());
                EXPECT_EQ(e.dir.List(), written);
                EXPECT_NE(ReadBytes(e.dir / output), e.container);
                continue;
            }
            // The Windows programs see a closed pipe as a failed write.
            if (c.to == Stdout::kClosedPipe && !ToolIsWindows()) {
                EXPECT_EQ(r.signal, SIGPIPE) << r.status << r.err;
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_EQ(r.status, 1) << r.signal << r.err;
                EXPECT_EQ(r.err.rfind(kPrefix + "cannot write standard output", 0), 0u) << r.err;
                EXPECT_TRUE(r.err.ends_with(NothingWritten(output))) << r.err;
            }
            EXPECT_EQ(e.dir.List(), e.files);  // no output, no temporary
            EXPECT_EQ(ReadBytes(e.dir / "in.bin"), e.container);
        }
    }
}

// An output whose rename fails once everything else was done (here a file
// mounted over its name, which no rename may replace): status 1, no
// temporary left, and no count line, which comes only once the output is
// written; with no failure the count line is the last line.
TEST(ImportCli, TheCountLineComesOnlyOnceTheOutputIsWritten) {
    if (ToolIsWindows()) GTEST_SKIP() << "the mount is the host's";
    Extracted e;
    ExtractAndEdit(e);
    const ToolResult done = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(done.err.ends_with(kPrefix + "3 textures: 1 re-encoded, 0 reduced, 2 unchanged\n"))
        << done.err;
    const Bytes before = ReadBytes(e.dir / "out.bin");
    TempDir elsewhere;
    ASSERT_TRUE(WriteBytes(elsewhere / "held", Bytes{1, 2, 3}));
    if (::mount((elsewhere / "held").c_str(), (e.dir / "out.bin").c_str(), nullptr, MS_BIND,
                nullptr) != 0)
        GTEST_SKIP() << "a file cannot be mounted here (not root)";
    const ToolResult r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
    ::umount2((e.dir / "out.bin").c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "zorv_img_0_1.dds\n");  // the names go out before the rename
    EXPECT_EQ(r.err, kPrefix + "cannot write 'out.bin': Device or resource busy\n" +
                         NothingWritten("out.bin"));
    Names files = e.files;
    files.push_back("out.bin");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(e.dir.List(), files);  // no temporary
    EXPECT_EQ(ReadBytes(e.dir / "out.bin"), before);
    EXPECT_EQ(ReadBytes(elsewhere / "held"), (Bytes{1, 2, 3}));
}

// Makes a socket file of that name in `folder` (nothing listens on it).
bool MakeSocket(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    sockaddr_un where{};
    if (path.size() >= sizeof where.sun_path) return false;
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
    ::close(fd);
    return made;
}

// What a file that is not a regular one is made of in a test's folder.
enum class Special { kFifo, kSocket, kDevice, kLinkToDevice };

bool MakeSpecial(const std::string& folder, const std::string& name, Special kind) {
    const std::string path = folder + "/" + name;
    fs::remove(path);
    switch (kind) {
        case Special::kFifo:
            return ::mkfifo(path.c_str(), 0644) == 0;
        case Special::kSocket:
            return MakeSocket(folder, name);
        case Special::kDevice:  // a null device of its own (root only)
            return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        case Special::kLinkToDevice:
            return ::symlink("/dev/zero", path.c_str()) == 0;
    }
    return false;
}

// A FIFO, a socket or a device as an image or as the container is refused by
// name at once, by both programs: each reads at offsets of a file whose size
// it knows, which no stream gives, and a FIFO with no writer would block the
// open for ever.
TEST(ImportCli, ImagesAndContainersThatAreNotRegularFilesAreRefusedAtOnce) {
    if (ToolIsWindows()) {
        // FIFOs, sockets and device nodes are POSIX files; Windows has its
        // devices by name.
        Extracted e;
        ExtractInto(e, RandomContainer());
        const ToolResult r = RunCommand(Timed(ImporterCommand()), {"NUL", "out.bin"}, e.dir.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, kPrefix + "cannot open 'NUL': a device, not a regular file\n" +
                             NothingWritten("out.bin"));
        EXPECT_EQ(e.dir.List(), e.files);
        return;
    }
    struct Case {
        const char* name;
        std::string file;  // made special
        Special kind;
        std::string container;  // the importer's first argument
        std::string says;       // what the file is
    };
    const std::string fifo = "a pipe or FIFO, not a regular file";
    const Case cases[] = {
        {"a FIFO as a DDS image", "zorv_img_0_0.dds", Special::kFifo, "in.bin", fifo},
        {"a FIFO as a PNG image", "zorv_img_0_1.png", Special::kFifo, "in.bin", fifo},
        {"a socket as an image", "zorv_img_2_0.dds", Special::kSocket, "in.bin",
         "a socket, not a regular file"},
        {"a link to /dev/zero as an image", "zorv_img_0_0.dds", Special::kLinkToDevice, "in.bin",
         "a character device, not a regular file"},
        {"a FIFO as the container", "in.fifo", Special::kFifo, "in.fifo", fifo},
        {"a device as the container", "in.dev", Special::kLinkToDevice, "in.dev",
         "a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extracted e;
        ExtractInto(e, RandomContainer());
        ASSERT_TRUE(MakeSpecial(e.dir.path(), c.file, c.kind)) << std::strerror(errno);
        const Names before = e.dir.List();
        const ToolResult r =
            RunCommand(Timed(ImporterCommand()), {c.container, "out.bin"}, e.dir.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, kPrefix + "cannot open '" + c.file + "': " + c.says + "\n" +
                             NothingWritten("out.bin"));
        EXPECT_EQ(e.dir.List(), before);
        if (c.container == c.file) {
            // The extractor says the same of it, and makes nothing.
            const ToolResult x = RunCommand(Timed(CommandFrom("REZIROD_TOOL", REZIROD_BINARY)),
                                            {c.file}, e.dir.path());
            EXPECT_EQ(x.status, 1) << x.err;
            EXPECT_EQ(x.err, "rezirod: cannot open '" + c.file + "': " + c.says + "\n");
            EXPECT_EQ(e.dir.List(), before);
        }
    }
    // Standard input as the container, a pipe: refused as a FIFO is.
    Extracted e;
    ExtractInto(e, RandomContainer());
    std::vector<std::string> piped = {"sh", "-c", "cat in.bin | \"$@\" /dev/stdin out.bin", "sh"};
    for (const std::string& word : Timed(ImporterCommand())) piped.push_back(word);
    const ToolResult r = RunProgram(piped, e.dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err,
              kPrefix + "cannot open '/dev/stdin': " + fifo + "\n" + NothingWritten("out.bin"));
    EXPECT_EQ(e.dir.List(), e.files);
}

// The type of what has the name (the name itself, a link not followed).
fs::file_type TypeOf(const fs::path& path) { return fs::symlink_status(path).type(); }

// An output that is not a regular file is refused by name and stays what it
// was: a device node (the system's /dev/null must never be replaced), a FIFO,
// a socket, a folder, and a symbolic link, which is not followed either (the
// file it points to is replaced only when named itself).
TEST(ImportCli, AnOutputThatIsNotARegularFileIsRefusedAndStays) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& folder)> make;  // makes "out"
        std::string says;                                     // the reason
        bool posixOnly;
    };
    const auto special = [](Special kind) {
        return [kind](const std::string& folder) { return MakeSpecial(folder, "out", kind); };
    };
    const bool windows = ToolIsWindows();
    const std::vector<Case> cases = {
        {"a device node", special(Special::kDevice), "a character device, not a regular file",
         true},
        {"a FIFO", special(Special::kFifo), "a pipe or FIFO, not a regular file", true},
        {"a socket", special(Special::kSocket), "a socket, not a regular file", true},
        {"a folder",
         [](const std::string& folder) { return fs::create_directory(folder + "/out"); },
         windows ? "a folder, not a regular file" : "Is a directory", false},
        {"a link to a file",
         [](const std::string& folder) {
             return WriteBytes(folder + "/target", Bytes(100, 7)) &&
                    ::symlink("target", (folder + "/out").c_str()) == 0;
         },
         "a symbolic link, not a regular file; name the file it points to, to replace that", true},
        {"a link to nothing",
         [](const std::string& folder) {
             return ::symlink("missing", (folder + "/out").c_str()) == 0;
         },
         "a symbolic link, not a regular file; name the file it points to, to replace that", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.posixOnly && windows) continue;
        Extracted e;
        ExtractAndEdit(e);
        if (!c.make(e.dir.path())) {
            // Only root may make a device node.
            ASSERT_NE(::geteuid(), 0u) << std::strerror(errno);
            continue;
        }
        const fs::file_type type = TypeOf(e.dir / "out");
        const Names before = e.dir.List();
        const ToolResult r = RunImporter({"in.bin", "out"}, e.dir.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kPrefix + "cannot write 'out': " + c.says + "\n" + NothingWritten("out"));
        EXPECT_EQ(TypeOf(e.dir / "out"), type);
        EXPECT_EQ(e.dir.List(), before);
        if (fs::exists(e.dir / "target")) {
            EXPECT_EQ(ReadBytes(e.dir / "target"), Bytes(100, 7));
        }
    }
    if (windows) {
        // The null device by its Windows name.
        Extracted e;
        ExtractAndEdit(e);
        const ToolResult r = RunImporter({"in.bin", "NUL"}, e.dir.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, kPrefix + "cannot write 'NUL': a device, not a regular file\n" +
                             NothingWritten("NUL"));
        EXPECT_EQ(e.dir.List(), e.files);
    }
}

// Replacing an existing output keeps its mode, owner and group (the
// container itself, private to another user, stays so); a new output has the
// permissions of any new file. The Windows programs refuse a read-only one,
// which the system would not replace.
TEST(ImportCli, ReplacingAnOutputKeepsItsModeOwnerAndGroup) {
    const bool root = ::geteuid() == 0;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct Case {
        const char* name;
        std::string output;
        bool exists;    // a file of that name is there before (else a new one)
        mode_t mode;    // its mode before, and after
        bool giveAway;  // given to nobody:nogroup before (as root)
    };
    const Case cases[] = {
        {"the container itself, 0600 of another user", "in.bin", true, 0600, true},
        {"another file, 0640 of another user", "out.bin", true, 0640, true},
        {"another file, 0604 of root", "out.bin", true, 0604, false},
        {"a read-only file", "out.bin", true, 0444, false},
        {"a new file", "out.bin", false, static_cast<mode_t>(0666 & ~mask), false},
    };
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNogroup = 65534;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extracted e;
        ExtractAndEdit(e);
        const std::string path = e.dir / c.output;
        if (c.exists) {
            if (c.output != "in.bin") {
                ASSERT_TRUE(WriteBytes(path, Bytes(1000, 9)));
            }
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            if (c.giveAway && root) {
                ASSERT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0);
            }
        }
        struct stat before {};
        if (c.exists) {
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
        }
        const ToolResult r = RunImporter({"in.bin", c.output}, e.dir.path());
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        if (ToolIsWindows() && c.mode == 0444) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err, kPrefix + "cannot write 'out.bin': the file is read-only\n" +
                                 NothingWritten("out.bin"));
            EXPECT_EQ(ReadBytes(path), Bytes(1000, 9));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "zorv_img_0_1.dds\n");
        Names written = e.files;
        if (c.output == "out.bin") written.push_back("out.bin");
        std::sort(written.begin(), written.end());
        EXPECT_EQ(e.dir.List(), written);  // no temporary left
        EXPECT_NE(ReadBytes(path), c.output == "in.bin" ? e.container : Bytes(1000, 9));
        if (ToolIsWindows()) continue;  // the Windows programs keep attributes only
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        if (c.exists) {
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written through
        }
        if (c.giveAway && root) {
            EXPECT_EQ(after.st_uid, kNobody);
        }
    }
    if (ToolIsWindows()) {
        // A hidden file stays hidden. Wine keeps a file's attributes in the
        // extended attribute user.DOSATTRIB, a hexadecimal number; hidden is 2.
        Extracted e;
        ExtractAndEdit(e);
        const std::string path = e.dir / "out.bin";
        ASSERT_TRUE(WriteBytes(path, Bytes(1000, 9)));
        ASSERT_EQ(::setxattr(path.c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0)
            << std::strerror(errno);
        const ToolResult r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(ReadBytes(path), Bytes(1000, 9));
        char value[32] = {};
        const ssize_t got = ::getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
        ASSERT_GT(got, 0) << "the attributes are gone";
        EXPECT_NE(std::strtoul(value, nullptr, 16) & 0x2u, 0u) << value;
    }
}

// Control characters in a name the importer echoes (the container's, the
// output's, a file's in the folder, an option): each problem is one line on
// standard error, the characters escaped in it, and a forged line after a
// newline stays inside the line it came in.
TEST(ImportCli, NamesWithControlCharactersAreOneLineEach) {
    if (ToolIsWindows()) GTEST_SKIP() << "Windows holds no control character in a name";
    for (const ControlName& c : ControlNames()) {
        SCOPED_TRACE(c.shown);
        Extracted e;
        ExtractInto(e, RandomContainer());
        ToolResult r = RunImporter({c.name, "out.bin"}, e.dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kPrefix + "cannot open '" + c.shown + "': No such file or directory\n" +
                             NothingWritten("out.bin"));
        const std::string output = c.name + "/out.bin";  // in a folder that is not there
        r = RunImporter({"in.bin", output}, e.dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kPrefix + "cannot write '" + c.shown +
                             "/out.bin': No such file or directory\n" + kPrefix +
                             "nothing written: '" + c.shown + "/out.bin' is left as it was\n");
        r = RunImporter({"--" + c.name, "in.bin", "out.bin"}, e.dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(kPrefix + "unknown option '--" + c.shown + "'\nUsage: ", 0), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
        EXPECT_EQ(e.dir.List(), e.files);
        // A file that looks meant for a texture, named with a forged line.
        const std::string near = "zorv_img_0_0.dds" + c.name;
        fs::copy_file(e.dir / "zorv_img_0_1.dds", e.dir / near);
        r = RunImporter({"in.bin", "out.bin"}, e.dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kPrefix + "'zorv_img_0_0.dds" + c.shown +
                             "' is not read: zorv_img_0_0's image is read from "
                             "'zorv_img_0_0.dds' or 'zorv_img_0_0.png'\n" +
                             kPrefix + "3 textures: 0 re-encoded, 0 reduced, 3 unchanged\n");
        EXPECT_EQ(ReadBytes(e.dir / "out.bin"), e.container);
    }
}

}  // namespace
}  // namespace rezirod::test
