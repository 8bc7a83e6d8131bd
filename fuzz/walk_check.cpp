#include "walk_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "container/messages.h"
#include "container/walk_output.h"
#include "container/zorv.h"
#include "dds/dds_maker.h"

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

class CheckingOutput final : public WalkOutput {
public:
    bool StoreImage(const std::string& name, std::span<const std::uint8_t> image,
                    std::string& reason) override {
        REZIROD_REQUIRE(image.size() == kDdsFileSize);
        const auto& header = CDdsMaker::Header();
        REZIROD_REQUIRE(std::equal(header.begin(), header.end(), image.begin()));
        CheckNextName(name);
        // Every third image cannot be stored, as when a folder is in the way:
        // its name must then never be printed, and the walk must go on.
        if (++m_stores % 3 == 0) {
            reason = "refused by the fuzz target";
            return false;
        }
        m_expectedPrint += name;
        m_expectedPrint += '\n';
        return true;
    }

    void Print(std::string_view text) override { m_printed += text; }

    void Diagnose(std::string_view line) override {
        REZIROD_REQUIRE(!line.empty());
        REZIROD_REQUIRE(line.find('\n') == std::string_view::npos);
        ++m_diagnostics;
    }

    void CheckEnd(bool whole) const {
        REZIROD_REQUIRE(whole == (m_diagnostics == 0));
        REZIROD_REQUIRE(m_printed == m_expectedPrint);
    }

private:
    // The name must be the next entry of the current chunk, or entry 0 of a
    // later chunk.
    void CheckNextName(const std::string& name) {
        int chunk = -1, entry = -1;
        REZIROD_REQUIRE(std::sscanf(name.c_str(), "zorv_img_%d_%d.dds", &chunk, &entry) == 2);
        REZIROD_REQUIRE(name == OutputFileName(chunk, entry));
        if (chunk == m_chunk) {
            REZIROD_REQUIRE(entry == m_entry + 1);
        } else {
            REZIROD_REQUIRE(chunk > m_chunk);
            REZIROD_REQUIRE(entry == 0);
        }
        m_chunk = chunk;
        m_entry = entry;
    }

    int m_chunk = -1;
    int m_entry = -1;
    int m_diagnostics = 0;
    int m_stores = 0;
    std::string m_printed;
    std::string m_expectedPrint;
};

}  // namespace

void CheckWalk(ByteSource& source) {
    CheckingOutput output;
    bool whole = false;
    {
        CZorv zorv(output);
        whole = zorv.Walk(source);
    }
    output.CheckEnd(whole);
}

}  // namespace rezirod
