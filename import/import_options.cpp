/*
 * Translates between the fields of ImportOptions and the value numbers the option tables use, and
 * tests a whole set of options against the rules. Setting a value checks only that the option has
 * it, not that it agrees with the others, so BrokenRule is for after the last one is set.
 */
#include "import/import_options.h"

namespace rezirod {

std::uint8_t OptionValue(const ImportOptions& options, ImportOption option) {
    switch (option) {
        case ImportOption::kPalette:
            return options.newPalette ? kNewPalette : kKeepPalette;
        case ImportOption::kReduce:
            // Mapped by name, since ReduceChoice counts kEdits before kImage and the value numbers
            // the reverse: a cast would swap the two.
            switch (options.reduce) {
                case ReduceChoice::kOff:
                    return kReduceOff;
                case ReduceChoice::kImage:
                    return kReduceImage;
                case ReduceChoice::kEdits:
                    return kReduceEdits;
            }
            return kReduceOff;
        case ImportOption::kDither:
            return options.dither ? kDitherOn : kDitherOff;
        case ImportOption::kReplace:
            return options.replace ? kReplaceOn : kReplaceOff;
        case ImportOption::kPaletteEdit:
            return options.paletteEdits ? kPaletteEditOn : kPaletteEditOff;
    }
    return 0;
}

bool SetOptionValue(ImportOptions& options, ImportOptionValue value) {
    const std::size_t index = static_cast<std::size_t>(value.option);
    // The index is tested first, as it guards the table lookup. Dither at 2 fails (valueCount 2),
    // reduce at 2 passes; on failure `options` is left untouched.
    if (index >= kImportOptionTable.size() || value.value >= kImportOptionTable[index].valueCount)
        return false;
    switch (value.option) {
        case ImportOption::kPalette:
            options.newPalette = value.value == kNewPalette;
            break;
        case ImportOption::kReduce:
            options.reduce = value.value == kReduceImage   ? ReduceChoice::kImage
                             : value.value == kReduceEdits ? ReduceChoice::kEdits
                                                           : ReduceChoice::kOff;
            break;
        case ImportOption::kDither:
            options.dither = value.value == kDitherOn;
            break;
        case ImportOption::kReplace:
            options.replace = value.value == kReplaceOn;
            break;
        case ImportOption::kPaletteEdit:
            options.paletteEdits = value.value == kPaletteEditOn;
            break;
    }
    return true;
}

const ImportOptionRule* BrokenRule(const ImportOptions& options) {
    const auto holds = [&options](const ImportOptionValue& v) {
        return OptionValue(options, v.option) == v.value;
    };
    // By reference, so the pointer returned is into the constant table and stays valid. New
    // palette, reduce at edits and palette edits together break three rules; the first is
    // returned.
    for (const ImportOptionRule& rule : kImportOptionRules)
        if (holds(rule.when) && holds(rule.refused)) return &rule;
    return nullptr;
}

}  // namespace rezirod
