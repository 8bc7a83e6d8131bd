// The thread count of the programs under test, REZIROD_THREADS, set for
// the length of a scope.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace rezirod::test {

// Sets REZIROD_THREADS (or unsets it, for nothing) while it lives.
class ThreadsSetting {
public:
    explicit ThreadsSetting(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("REZIROD_THREADS")) m_old = old;
        Set(value);
    }
    ~ThreadsSetting() { Set(m_old); }
    ThreadsSetting(const ThreadsSetting&) = delete;
    ThreadsSetting& operator=(const ThreadsSetting&) = delete;

private:
    static void Set(const std::optional<std::string>& value) {
        if (value)
            ::setenv("REZIROD_THREADS", value->c_str(), 1);
        else
            ::unsetenv("REZIROD_THREADS");
    }
    std::optional<std::string> m_old;
};

}  // namespace rezirod::test
