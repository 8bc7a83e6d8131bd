// The importer's options and the rules between them, written once. The
// command line (app/import_args.cpp) takes its spellings and its refusals
// from here; the page hands the same table to its script (web/page_api.cpp,
// rz_import_options), which offers only what the rules allow.
//
// Each option takes one of a few values, the first its default:
//
//   palette  keep | new            -n, --new-palette: new
//   reduce   off | image | edits   -r, --reduce, --reduce=image: image;
//                                  --reduce=edits: edits
//   dither   off | on              --dither: on
//   replace  off | on              --replace: on
//   palette-edit off | on          --palette: on
//
// These are the options the page offers too. Those of the command line
// alone, --dry-run and --images DIR, are about the files around the import,
// not the import itself, and are read by app/import_args.cpp.
//
// A rule refuses one value of an option while another option has a given
// value. On the command line the rule's words are the misuse; on the page
// the refused value is not offered, and an option left on it falls back to
// its default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rezirod {

// Colour reduction for an edited image its palette cannot hold
// (texture/reduce.h): none (it is refused), kEdits or kImage; with a new
// palette any reduction is a repaint.
enum class ReduceChoice { kOff, kEdits, kImage };

struct ImportOptions {
    bool newPalette = false;  // an edited texture gets a palette built from its image
    ReduceChoice reduce = ReduceChoice::kOff;
    bool dither = false;  // the reduction diffuses its error
    // An image that keeps less than a quarter of its texture's visible
    // pixels (import/kept_pixels.h) is taken; else it is refused.
    bool replace = false;
    // An 8-bit palette image of 256 entries whose palette differs from the
    // texture's is a palette edit: its indices as they stand, the entries
    // that differ stored into the texture's palette (import/indexed_image.h).
    bool paletteEdits = false;
};

enum class ImportOption : std::uint8_t { kPalette, kReduce, kDither, kReplace, kPaletteEdit };

// The values of each option, by their number (the first is the default).
inline constexpr std::uint8_t kKeepPalette = 0, kNewPalette = 1;
inline constexpr std::uint8_t kReduceOff = 0, kReduceImage = 1, kReduceEdits = 2;
inline constexpr std::uint8_t kDitherOff = 0, kDitherOn = 1;
inline constexpr std::uint8_t kReplaceOff = 0, kReplaceOn = 1;
inline constexpr std::uint8_t kPaletteEditOff = 0, kPaletteEditOn = 1;

struct ImportOptionInfo {
    ImportOption option;
    std::string_view name;
    std::array<std::string_view, 3> values;
    std::size_t valueCount;
};

inline constexpr std::array<ImportOptionInfo, 5> kImportOptionTable = {{
    {ImportOption::kPalette, "palette", {"keep", "new"}, 2},
    {ImportOption::kReduce, "reduce", {"off", "image", "edits"}, 3},
    {ImportOption::kDither, "dither", {"off", "on"}, 2},
    {ImportOption::kReplace, "replace", {"off", "on"}, 2},
    {ImportOption::kPaletteEdit, "palette-edit", {"off", "on"}, 2},
}};
// The table is looked up by the option's number.
static_assert([] {
    for (std::size_t i = 0; i < kImportOptionTable.size(); ++i)
        if (static_cast<std::size_t>(kImportOptionTable[i].option) != i) return false;
    return true;
}());

// One option at one of its values.
struct ImportOptionValue {
    ImportOption option;
    std::uint8_t value;
};

// How the command line writes an option's value: a long option whole
// ("--reduce=edits"), a short one as its letter after the dash ("-n").
struct ImportOptionSpelling {
    std::string_view text;
    ImportOptionValue sets;
};

inline constexpr std::array<ImportOptionSpelling, 9> kImportOptionSpellings = {{
    {"-n", {ImportOption::kPalette, kNewPalette}},
    {"--new-palette", {ImportOption::kPalette, kNewPalette}},
    {"-r", {ImportOption::kReduce, kReduceImage}},
    {"--reduce", {ImportOption::kReduce, kReduceImage}},
    {"--reduce=image", {ImportOption::kReduce, kReduceImage}},
    {"--reduce=edits", {ImportOption::kReduce, kReduceEdits}},
    {"--dither", {ImportOption::kDither, kDitherOn}},
    {"--replace", {ImportOption::kReplace, kReplaceOn}},
    {"--palette", {ImportOption::kPaletteEdit, kPaletteEditOn}},
}};

// While `when` holds, `refused` may not; `problem` says why, in the command
// line's words. The rules are checked in this order.
struct ImportOptionRule {
    ImportOptionValue when;
    ImportOptionValue refused;
    std::string_view problem;
};

inline constexpr std::array<ImportOptionRule, 5> kImportOptionRules = {{
    {{ImportOption::kPalette, kNewPalette},
     {ImportOption::kReduce, kReduceEdits},
     "--reduce=edits keeps the texture's palette, so it cannot go with --new-palette "
     "(which with --reduce repaints the whole image)"},
    {{ImportOption::kReduce, kReduceOff},
     {ImportOption::kDither, kDitherOn},
     "--dither goes with --reduce"},
    // A palette edit keeps every index and every entry the image leaves as
    // it was: nothing may build a palette or move an index.
    {{ImportOption::kPaletteEdit, kPaletteEditOn},
     {ImportOption::kPalette, kNewPalette},
     "--palette stores only the palette entries the image changes, so it cannot go with "
     "--new-palette"},
    {{ImportOption::kPaletteEdit, kPaletteEditOn},
     {ImportOption::kReduce, kReduceImage},
     "--palette takes the image's indices as they stand, so it cannot go with --reduce"},
    {{ImportOption::kPaletteEdit, kPaletteEditOn},
     {ImportOption::kReduce, kReduceEdits},
     "--palette takes the image's indices as they stand, so it cannot go with --reduce=edits"},
}};

// The value `option` has in `options`.
std::uint8_t OptionValue(const ImportOptions& options, ImportOption option);
// Gives `option` its value number `value`; false when the option has no such value.
bool SetOptionValue(ImportOptions& options, ImportOptionValue value);
// The first rule that `options` break, or null when they break none.
const ImportOptionRule* BrokenRule(const ImportOptions& options);

}  // namespace rezirod
