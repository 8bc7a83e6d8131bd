// The whole job, judged by real image readers: the built tool extracts the
// sample container in each output form (DDS, -p, -i), and ImageMagick and
// Pillow must each decode every file to exactly the plain image it was made
// from, alpha included; Pillow must find an indexed file's indices to be the
// texture's.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unordered_set>

#include "sample/sample_images.h"
#include "support/png_output.h"
#include "support/run_tool.h"

#ifndef REZIROD_SAMPLE_BINARY
#error "REZIROD_SAMPLE_BINARY names the program that writes the sample"
#endif

namespace rezirod::test {
namespace {

using sample::SampleImage;

const char* const kInstall = " (tools/install-deps.sh test installs it)";

// Equal pixels, or where they first differ and how many do.
::testing::AssertionResult SamePixels(const Bytes& got, const Bytes& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << got.size() << " bytes decoded, " << want.size() << " expected";
    std::size_t first = got.size(), count = 0;
    for (std::size_t i = 0; i < got.size(); i += 4)
        if (!std::equal(&got[i], &got[i] + 4, &want[i])) {
            first = std::min(first, i);
            ++count;
        }
    if (count == 0) return ::testing::AssertionSuccess();
    auto rgba = [](const Bytes& b, std::size_t at) {
        return std::to_string(b[at]) + "," + std::to_string(b[at + 1]) + "," +
               std::to_string(b[at + 2]) + "," + std::to_string(b[at + 3]);
    };
    const std::size_t texel = first / 4;
    return ::testing::AssertionFailure()
           << count << " pixels differ; first at x " << texel % kTextureWidth << ", y "
           << texel / kTextureWidth << ": decoded RGBA " << rgba(got, first) << ", plain image "
           << rgba(want, first);
}

class SampleReaders : public ::testing::TestWithParam<OutputForm> {
protected:
    void SetUp() override {
        const ToolResult made = RunProgram({REZIROD_SAMPLE_BINARY}, m_dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<std::string> args = FormSwitches(GetParam());
        args.push_back("sample.zorv");
        const ToolResult run = RunTool(args, m_dir.path());
        std::string names;
        for (const SampleImage& image : m_images) names += Name(image) + "\n";
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.out, names);
    }

    std::string Name(const SampleImage& image) const {
        return NameInForm(sample::DdsName(image), GetParam());
    }

    // The plain image `image` was made from, as the sample program wrote it.
    Bytes Plain(const SampleImage& image) const {
        return sample::FromPam(ReadBytes(m_dir / (image.stem + ".pam"))).value_or(Bytes{});
    }

    TempDir m_dir;
    const std::vector<SampleImage> m_images = sample::SampleImages();
};

TEST_P(SampleReaders, ImageMagickDecodesThePlainImages) {
    for (const SampleImage& image : m_images) {
        const std::string dds = Name(image), raw = image.stem + ".magick.rgba";
        const ToolResult r =
            RunProgram({"/usr/bin/convert", dds, "-depth", "8", "rgba:" + raw}, m_dir.path());
        ASSERT_EQ(r.status, 0) << "ImageMagick on " << dds << kInstall << "\n" << r.err;
        EXPECT_EQ(r.err, "") << dds;
        EXPECT_TRUE(SamePixels(ReadBytes(m_dir / raw), Plain(image)))
            << dds << " (" << image.title << ")";
    }
}

TEST_P(SampleReaders, PillowDecodesThePlainImages) {
    // No conversion for DDS and RGBA PNG files: they must open as RGBA by
    // themselves. An indexed one opens as a palette image, whose indices are
    // written apart before its palette is applied.
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "print(im.format, im.mode, '%dx%d' % im.size, getattr(im, 'n_frames', 1))\n"
        "if im.mode == 'P':\n"
        "    open(sys.argv[3], 'wb').write(im.tobytes())\n"
        "    im = im.convert('RGBA')\n"
        "open(sys.argv[2], 'wb').write(im.tobytes())\n";
    const char* const opened[] = {"DDS RGBA 512x512 1\n", "PNG RGBA 512x512 1\n",
                                  "PNG P 512x512 1\n"};
    for (const SampleImage& image : m_images) {
        const std::string file = Name(image), raw = image.stem + ".pillow.rgba";
        const std::string indices = image.stem + ".pillow.indices";
        const ToolResult r =
            RunProgram({"/usr/bin/python3", "-c", script, file, raw, indices}, m_dir.path());
        ASSERT_EQ(r.status, 0) << "Pillow on " << file << kInstall << "\n" << r.err;
        EXPECT_EQ(r.out, opened[static_cast<int>(GetParam())]) << file;
        EXPECT_TRUE(SamePixels(ReadBytes(m_dir / raw), Plain(image)))
            << file << " (" << image.title << ")";
        if (GetParam() == OutputForm::kIndexedPng) {
            EXPECT_EQ(ReadBytes(m_dir / indices), image.indices) << file;
        }
    }
}

std::string FormTestName(const ::testing::TestParamInfo<OutputForm>& form) {
    const char* const names[] = {"Dds", "Png", "IndexedPng"};
    return names[static_cast<int>(form.param)];
}

INSTANTIATE_TEST_SUITE_P(AllForms, SampleReaders, ::testing::ValuesIn(kOutputForms), FormTestName);

// The sample is only as good as the faults it can show.
TEST(SampleImages, ShowTheFaultsTheyAreFor) {
    for (const SampleImage& image : sample::SampleImages()) {
        const Bytes rgba = sample::PlainRgba(image);
        // No two channels alike, so an exchange of any two shows.
        for (std::size_t a = 0; a < 4; ++a)
            for (std::size_t b = a + 1; b < 4; ++b) {
                bool differ = false;
                for (std::size_t i = 0; i < rgba.size() && !differ; i += 4)
                    differ = rgba[i + a] != rgba[i + b];
                EXPECT_TRUE(differ) << image.stem << ": channels " << a << " and " << b;
            }
        // Where index 0 is used, its colour is opaque, so losing the rule shows.
        const bool clear = std::count(image.indices.begin(), image.indices.end(), 0) > 0;
        EXPECT_EQ(clear, image.stem != "gradient") << image.stem;
        EXPECT_EQ(image.colours[0].a, 255) << image.stem;
        EXPECT_TRUE(sample::ToTexture(image).has_value()) << image.stem;
    }
    const std::vector<SampleImage> images = sample::SampleImages();
    std::set<std::uint8_t> alphas;
    const Bytes chart = sample::PlainRgba(images[0]);
    for (std::size_t i = 3; i < chart.size(); i += 4) alphas.insert(chart[i]);
    EXPECT_GE(alphas.size(), 32u) << "the chart's alpha scale";
    EXPECT_TRUE(alphas.count(0) && alphas.count(254) && alphas.count(255)) << "both its ends";
    // Opaque is stored both as 128 and as more.
    std::set<std::uint8_t> opaque;
    for (const SampleImage& image : images) opaque.insert(image.storedOpaque);
    EXPECT_TRUE(opaque.count(128) && *opaque.rbegin() > 128);
    // In the pattern every row differs from every other, and every column.
    const std::vector<std::uint8_t>& pattern = images[2].indices;
    std::unordered_set<std::string> rows, columns;
    for (std::size_t y = 0; y < kTextureHeight; ++y)
        rows.emplace(reinterpret_cast<const char*>(&pattern[y * kTextureWidth]), kTextureWidth);
    for (std::size_t x = 0; x < kTextureWidth; ++x) {
        std::string column;
        for (std::size_t y = 0; y < kTextureHeight; ++y)
            column += static_cast<char>(pattern[y * kTextureWidth + x]);
        columns.insert(column);
    }
    EXPECT_EQ(images[2].stem, "pattern");
    EXPECT_EQ(rows.size(), kTextureHeight);
    EXPECT_EQ(columns.size(), kTextureWidth);
}

}  // namespace
}  // namespace rezirod::test
