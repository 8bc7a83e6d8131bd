/*
 * Checks the import options as data: a table of options with their values, a list of command-line
 * spellings, and a list of rules that refuse combinations. The first test writes each table value
 * into fresh options through SetOptionValue and reads it back with OptionValue. The second takes
 * the option and value a spelling holds and applies them by the same SetOptionValue call. The last
 * two pass whole ImportOptions to BrokenRule, which gives null for a combination that is taken and
 * otherwise the rule it breaks.
 */
#include "import/import_options.h"

#include <gtest/gtest.h>

#include <string>

namespace rezirod::test {
namespace {

// Every value of every option, set through the table and read back.
TEST(ImportOptions, EachValueSetIsTheValueRead) {
    for (const ImportOptionInfo& info : kImportOptionTable)
        for (std::uint8_t v = 0; v < info.valueCount; ++v) {
            // Fresh options for each value: the check of the other options below needs them
            // untouched by earlier rounds.
            ImportOptions options;
            // The cast prints v as a number; a std::uint8_t would be streamed as a character.
            ASSERT_TRUE(SetOptionValue(options, {info.option, v})) << info.name << " " << int{v};
            EXPECT_EQ(OptionValue(options, info.option), v) << info.name;
            // The others keep their defaults.
            for (const ImportOptionInfo& other : kImportOptionTable)
                if (other.option != info.option) {
                    // This holds only while value 0 is the default of each option in the table.
                    EXPECT_EQ(OptionValue(options, other.option), 0);
                }
        }
    ImportOptions options;
    // Each of these is the first value past an option's range: a reduction is off, image or edits
    // (0 to 2), the switches are 0 or 1.
    EXPECT_FALSE(SetOptionValue(options, {ImportOption::kReduce, 3}));
    EXPECT_FALSE(SetOptionValue(options, {ImportOption::kDither, 2}));
    EXPECT_FALSE(SetOptionValue(options, {ImportOption::kReplace, 2}));
    EXPECT_FALSE(SetOptionValue(options, {ImportOption::kPaletteEdit, 2}));
    // Value 0 is in range for every option, so only the unknown option can cause this refusal.
    EXPECT_FALSE(SetOptionValue(options, {static_cast<ImportOption>(5), 0}));
}

// The spellings of the command line and the options they give.
TEST(ImportOptions, SpellingsSetTheirOptions) {
    // Members left out of the braces keep their defaults. The order is newPalette, reduce, dither,
    // replace, paletteEdits, so a fourth value sets replace.
    const struct {
        const char* text;
        ImportOptions options;
    } cases[] = {
        {"-n", {true, ReduceChoice::kOff, false}},
        {"--new-palette", {true, ReduceChoice::kOff, false}},
        {"-r", {false, ReduceChoice::kImage, false}},
        {"--reduce", {false, ReduceChoice::kImage, false}},
        {"--reduce=image", {false, ReduceChoice::kImage, false}},
        {"--reduce=edits", {false, ReduceChoice::kEdits, false}},
        {"--dither", {false, ReduceChoice::kOff, true}},
        {"--replace", {false, ReduceChoice::kOff, false, true}},
        {"--palette", {false, ReduceChoice::kOff, false, false, true}},
    };
    // With equal counts and each of the nine different texts found below, the list can hold no
    // further spelling and no duplicate. A new spelling needs a case here.
    ASSERT_EQ(std::size(cases), kImportOptionSpellings.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ImportOptionSpelling* found = nullptr;
        for (const ImportOptionSpelling& s : kImportOptionSpellings)
            if (s.text == c.text) found = &s;
        ASSERT_NE(found, nullptr);
        ImportOptions options;
        ASSERT_TRUE(SetOptionValue(options, found->sets));
        // All five fields are compared, so a spelling that sets a wrong option fails as well as
        // one that sets nothing.
        EXPECT_EQ(options.newPalette, c.options.newPalette);
        EXPECT_EQ(options.reduce, c.options.reduce);
        EXPECT_EQ(options.dither, c.options.dither);
        EXPECT_EQ(options.replace, c.options.replace);
        EXPECT_EQ(options.paletteEdits, c.options.paletteEdits);
    }
}

// Of the twelve combinations, the two rules refuse five: a new palette with
// --reduce=edits (with or without --dither), and --dither without a
// reduction (with either palette); the first rule is named first.
TEST(ImportOptions, RulesRefuseTheirCombinations) {
    // The rules are taken by position, so reordering the list breaks this test; the two searches
    // below tie each position to its subject.
    const std::string edits(kImportOptionRules[0].problem);
    const std::string dither(kImportOptionRules[1].problem);
    EXPECT_NE(edits.find("--new-palette"), std::string::npos);
    EXPECT_NE(dither.find("--dither"), std::string::npos);
    const struct {
        ImportOptions options;
        const std::string* refused;  // null: taken
    } cases[] = {
        {{false, ReduceChoice::kOff, false}, nullptr},
        {{false, ReduceChoice::kOff, true}, &dither},
        {{false, ReduceChoice::kImage, false}, nullptr},
        {{false, ReduceChoice::kImage, true}, nullptr},
        {{false, ReduceChoice::kEdits, false}, nullptr},
        {{false, ReduceChoice::kEdits, true}, nullptr},
        {{true, ReduceChoice::kOff, false}, nullptr},
        {{true, ReduceChoice::kOff, true}, &dither},
        {{true, ReduceChoice::kImage, false}, nullptr},
        {{true, ReduceChoice::kImage, true}, nullptr},
        {{true, ReduceChoice::kEdits, false}, &edits},
        {{true, ReduceChoice::kEdits, true}, &edits},
    };
    for (const auto& c : cases) {
        const ImportOptionRule* broken = BrokenRule(c.options);
        SCOPED_TRACE(std::to_string(c.options.newPalette) + " " +
                     std::to_string(static_cast<int>(c.options.reduce)) + " " +
                     std::to_string(c.options.dither));
        if (c.refused == nullptr) {
            // The streamed text is evaluated only when the check fails, and broken is then not
            // null.
            EXPECT_EQ(broken, nullptr) << broken->problem;
        } else {
            ASSERT_NE(broken, nullptr);
            EXPECT_EQ(std::string(broken->problem), *c.refused);
        }
    }
}

// --palette keeps every index and every entry the image leaves: it goes
// with --replace (and the defaults), and refuses a new palette and either
// reduction, by a rule of its own that names the other option.
TEST(ImportOptions, PaletteEditsRefuseANewPaletteAndEveryReduction) {
    const struct {
        ImportOptions options;
        const char* refusedFor;  // what the rule's words name; null: taken
    } cases[] = {
        {{false, ReduceChoice::kOff, false, false, true}, nullptr},
        {{false, ReduceChoice::kOff, false, true, true}, nullptr},
        {{true, ReduceChoice::kOff, false, false, true}, "--new-palette"},
        {{false, ReduceChoice::kImage, false, false, true}, "--reduce"},
        {{false, ReduceChoice::kImage, true, false, true}, "--reduce"},
        {{false, ReduceChoice::kEdits, false, false, true}, "--reduce=edits"},
        {{false, ReduceChoice::kOff, true, false, true}, "--dither goes with --reduce"},
    };
    for (const auto& c : cases) {
        const ImportOptionRule* broken = BrokenRule(c.options);
        SCOPED_TRACE(c.refusedFor ? c.refusedFor : "taken");
        if (c.refusedFor == nullptr) {
            EXPECT_EQ(broken, nullptr) << broken->problem;
            continue;
        }
        ASSERT_NE(broken, nullptr);
        const std::string problem(broken->problem);
        EXPECT_NE(problem.find(c.refusedFor), std::string::npos) << problem;
        // True when the text starts with "--palette". The dither case is refused by a rule with
        // other words, so it skips these checks.
        if (problem.rfind("--palette", 0) == 0) {
            // Finding "--reduce" would also succeed inside "--reduce=edits"; the ending tells the
            // two rules apart.
            EXPECT_TRUE(problem.ends_with(c.refusedFor)) << problem;
            EXPECT_EQ(broken->when.option, ImportOption::kPaletteEdit);
        }
    }
}

}  // namespace
}  // namespace rezirod::test
