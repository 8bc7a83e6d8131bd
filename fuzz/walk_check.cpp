#include "walk_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "container/messages.h"
#include "container/walk_output.h"
#include "container/zorv.h"
#include "dds/dds_maker.h"
#include "png/png_header.h"
#include "texture/geometry.h"

namespace rezirod {
namespace {

[[noreturn]] void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "walk invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define REZIROD_REQUIRE(cond)                         \
    do {                                              \
        if (!(cond)) Fail(#cond, __FILE__, __LINE__); \
    } while (false)

// The chunk and entry of a name the walk gave, checked to be one of the
// tool's names for files of `form`.
std::pair<int, int> ParseName(const std::string& name, OutputForm form) {
    int chunk = -1, entry = -1;
    REZIROD_REQUIRE(std::sscanf(name.c_str(), "zorv_img_%d_%d.", &chunk, &entry) == 2);
    REZIROD_REQUIRE(name == OutputFileName(chunk, entry, form));
    return {chunk, entry};
}

// A PNG file as the writer makes one (png/png_writer.h), checked at both
// ends: its header says 512 x 512, 8 bits, in the form's colour type, and
// it ends with IEND. What lies between is the compressor's.
void CheckPngImage(std::span<const std::uint8_t> image, OutputForm form) {
    const std::optional<PngSize> size = ReadPngSize(image);
    REZIROD_REQUIRE(size && size->width == kTextureWidth && size->height == kTextureHeight &&
                    size->bitDepth == 8);
    REZIROD_REQUIRE(image[25] == (form == OutputForm::kPng ? 6 : 3));
    static constexpr std::array<std::uint8_t, 12> kEnd = {0,   0,   0,    0,    'I',  'E',
                                                          'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    REZIROD_REQUIRE(image.size() >= 33 + kEnd.size() &&
                    std::equal(kEnd.begin(), kEnd.end(), image.end() - kEnd.size()));
}

class CheckingOutput final : public WalkOutput {
public:
    explicit CheckingOutput(OutputForm form) : m_form(form) {}

    // From several threads at once.
    std::unique_ptr<StagedImage> StageImage(const std::string& name,
                                            std::span<const std::uint8_t> image,
                                            std::string& reason) override {
        if (m_form == OutputForm::kDds) {
            REZIROD_REQUIRE(image.size() == kDdsFileSize);
            const auto& header = CDdsMaker::Header();
            REZIROD_REQUIRE(std::equal(header.begin(), header.end(), image.begin()));
        } else {
            CheckPngImage(image, m_form);
        }
        const std::pair<int, int> at = ParseName(name, m_form);
        const std::lock_guard<std::mutex> guard(m_mutex);
        REZIROD_REQUIRE(m_offered.insert(at).second);  // each name once
        // Some images cannot be stored, as when a folder is in the way: their
        // names must then never be printed, and the walk must go on. Which
        // ones depends on the name alone, whatever thread stores it when.
        if ((at.first * 7 + at.second) % 3 == 2) {
            reason = "refused by the fuzz target";
            return nullptr;
        }
        return std::make_unique<Staged>(*this, at);
    }

    // Only ever the name of an image already stored, in walk order.
    void Print(std::string_view text) override {
        REZIROD_REQUIRE(!text.empty() && text.back() == '\n');
        const std::pair<int, int> at =
            ParseName(std::string(text.substr(0, text.size() - 1)), m_form);
        REZIROD_REQUIRE(at > m_lastPrinted);
        m_lastPrinted = at;
        const std::lock_guard<std::mutex> guard(m_mutex);
        REZIROD_REQUIRE(m_stored.count(at) == 1);
        ++m_printed;
    }

    void Diagnose(std::string_view line) override {
        REZIROD_REQUIRE(!line.empty());
        REZIROD_REQUIRE(line.find('\n') == std::string_view::npos);
        ++m_diagnostics;
    }

    // Every stored image was printed; the images offered are entries 0, 1,
    // 2, ... of each chunk; damage was reported exactly when diagnosed.
    void CheckEnd(bool whole) const {
        REZIROD_REQUIRE(whole == (m_diagnostics == 0));
        REZIROD_REQUIRE(m_printed == m_stored.size());
        std::pair<int, int> last{-1, -1};
        for (const std::pair<int, int>& at : m_offered) {
            REZIROD_REQUIRE(at.first == last.first ? at.second == last.second + 1
                                                   : at.first > last.first && at.second == 0);
            last = at;
        }
    }

private:
    // An image takes its name in walk order, each once, right before its name
    // is printed.
    class Staged final : public StagedImage {
    public:
        Staged(CheckingOutput& output, std::pair<int, int> at) : m_output(output), m_at(at) {}
        bool Commit(std::string&) override {
            REZIROD_REQUIRE(!m_committed);
            m_committed = true;
            REZIROD_REQUIRE(m_at > m_output.m_lastCommitted);
            m_output.m_lastCommitted = m_at;
            const std::lock_guard<std::mutex> guard(m_output.m_mutex);
            m_output.m_stored.insert(m_at);
            return true;
        }

    private:
        CheckingOutput& m_output;
        std::pair<int, int> m_at;
        bool m_committed = false;
    };

    const OutputForm m_form;
    std::mutex m_mutex;
    std::set<std::pair<int, int>> m_offered;  // (chunk, entry) of every StageImage
    std::set<std::pair<int, int>> m_stored;
    std::pair<int, int> m_lastPrinted{-1, -1};
    std::pair<int, int> m_lastCommitted{-1, -1};
    std::size_t m_printed = 0;
    int m_diagnostics = 0;
};

}  // namespace

// More than one, so that every input runs through the walk as it runs on
// several threads: conversions and stores on other threads than the walk's.
constexpr unsigned kThreads = 3;

void CheckWalk(ByteSource& source, OutputForm form) {
    CheckingOutput output(form);
    bool whole = false;
    {
        CZorv zorv(output, kThreads, form);
        whole = zorv.Walk(source);
    }
    output.CheckEnd(whole);
}

}  // namespace rezirod
