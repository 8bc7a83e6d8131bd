#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/args.h"

namespace rezirod {
namespace {

ArgScan Scan(std::vector<std::string> args) {
    std::vector<const char*> argv = {"rezirod"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return ScanArgs(static_cast<int>(argv.size()), argv.data());
}

TEST(ScanArgs, Table) {
    struct Case {
        std::vector<std::string> args;
        RunMode mode;
        std::string path;
        bool usage;
    };
    const Case cases[] = {
        {{"a.bin"}, RunMode::kExtract, "a.bin", false},
        {{"-l", "a.bin"}, RunMode::kList, "a.bin", false},
        {{"a.bin", "-L"}, RunMode::kList, "a.bin", false},
        {{"-l", "-s", "a.bin"}, RunMode::kExtract, "a.bin", false},  // last mode switch wins
        {{"-S", "-l", "a.bin"}, RunMode::kList, "a.bin", false},
        {{"a.bin", "b.bin"}, RunMode::kExtract, "b.bin", false},   // last path wins
        {{"-x", "a.bin"}, RunMode::kExtract, "a.bin", false},      // unknown switch ignored
        {{"--list", "a.bin"}, RunMode::kExtract, "a.bin", false},  // second byte is a dash
        {{"-listing", "a.bin"}, RunMode::kList, "a.bin", false},   // only the second byte counts
        {{"-"}, RunMode::kExtract, "", false},                     // lone dash: ignored, no path
        {{"a.bin", ""}, RunMode::kExtract, "", false},             // empty argument is a path
        {{"-h"}, RunMode::kExtract, "", true},
        {{"a.bin", "-Help"}, RunMode::kExtract, "a.bin", true},  // -h after the path
        {{"-l", "-H", "b.bin"}, RunMode::kList, "", true},       // the scan stops at -h
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        const ArgScan scan = Scan(c.args);
        EXPECT_EQ(scan.usage, c.usage) << shown;
        if (c.usage) continue;
        EXPECT_EQ(scan.mode, c.mode) << shown;
        EXPECT_EQ(scan.path, c.path) << shown;
    }
}

// The form switches, scanned as the others are: only the second byte
// counts, the last form switch wins whatever stands between, a mode switch
// leaves the form alone, and -h still wins wherever it stands.
TEST(ScanArgs, FormTable) {
    struct Case {
        std::vector<std::string> args;
        OutputForm form;
        RunMode mode;
        bool usage;
    };
    const Case cases[] = {
        {{"a.bin"}, OutputForm::kDds, RunMode::kExtract, false},
        {{"-p", "a.bin"}, OutputForm::kPng, RunMode::kExtract, false},
        {{"-P", "a.bin"}, OutputForm::kPng, RunMode::kExtract, false},
        {{"-png", "a.bin"}, OutputForm::kPng, RunMode::kExtract, false},
        {{"a.bin", "-p"}, OutputForm::kPng, RunMode::kExtract, false},
        {{"-i", "a.bin"}, OutputForm::kIndexedPng, RunMode::kExtract, false},
        {{"-I", "a.bin"}, OutputForm::kIndexedPng, RunMode::kExtract, false},
        {{"-indexed", "a.bin"}, OutputForm::kIndexedPng, RunMode::kExtract, false},
        {{"-p", "-i", "a.bin"}, OutputForm::kIndexedPng, RunMode::kExtract, false},
        {{"-i", "a.bin", "-p"}, OutputForm::kPng, RunMode::kExtract, false},
        {{"-i", "-s", "a.bin"}, OutputForm::kIndexedPng, RunMode::kExtract, false},
        {{"-p", "-l", "a.bin"}, OutputForm::kPng, RunMode::kList, false},  // -l: nothing is done
        {{"-l", "-p", "a.bin"}, OutputForm::kPng, RunMode::kList, false},
        {{"--png", "a.bin"}, OutputForm::kDds, RunMode::kExtract, false},  // second byte a dash
        {{"-p", "a.bin", "-h"}, OutputForm::kPng, RunMode::kExtract, true},
        {{"-H", "-i", "a.bin"}, OutputForm::kDds, RunMode::kExtract, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        const ArgScan scan = Scan(c.args);
        EXPECT_EQ(scan.usage, c.usage) << shown;
        if (c.usage) continue;
        EXPECT_EQ(scan.form, c.form) << shown;
        EXPECT_EQ(scan.mode, c.mode) << shown;
        EXPECT_EQ(scan.path, "a.bin") << shown;
    }
}

TEST(ParseArgs, KeepsALongPathWhole) {
    const std::string longPath(4000, 'p');
    const char* argv[] = {"rezirod", longPath.c_str()};
    const ArgScan scan = ParseArgs(2, argv);
    EXPECT_EQ(scan.mode, RunMode::kExtract);
    EXPECT_EQ(scan.path, longPath);
}

TEST(ParseArgsDeathTest, HelpPrintsTheUsageAndExitsZero) {
    const char* argv[] = {"rezirod", "a.bin", "-h"};
    // The usage goes to standard output and a death test sees only standard
    // error, so the dying process sends the one to the other.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            ParseArgs(3, argv);
        },
        testing::ExitedWithCode(0), "rezirod ver\\.0\\.01 by pemrosk\nUsage: zorvext <file>\n");
}

}  // namespace
}  // namespace rezirod
