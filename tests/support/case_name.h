// The name a case of a parameterised test goes by in the test's own name:
// its number, then its `name` with every character a test name cannot hold
// made '_', so that a failure names the case and no two names collide.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace rezirod::test {

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char ch : std::string_view(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

}  // namespace rezirod::test
