/*
 * Builds the wording of the import's messages as strings and hands them back; nothing here prints
 * or keeps state between calls. Refusals of one image start with CannotImport, so they share one
 * opening. The per-texture result texts go through WithNotes, which puts the details in brackets
 * and ends the string with a newline, whereas the diagnostic lines carry no line end. An empty
 * result from NotReadLine, ReplacedNote or PaletteEditHint means there is nothing to say. The one
 * function that decides more than wording is NotReadLine, which takes a file name apart and checks
 * it against the sorted textures.
 */
#include "import/import_messages.h"

#include <algorithm>
#include <cstdio>

#include "container/messages.h"

namespace rezirod {
namespace {

std::string Number(std::uint64_t v) { return std::to_string(v); }

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

std::string CannotImport(const std::string& name) { return "cannot import " + Quoted(name) + ": "; }

std::string EntryName(std::int32_t chunk, std::int32_t entry) {
    return "chunk " + std::to_string(chunk) + " entry " + std::to_string(entry);
}

const char* PartName(EntryPart part) {
    switch (part) {
        case EntryPart::kWord:
            return "entry word";
        case EntryPart::kIndexBlock:
            return "index block";
        case EntryPart::kPalette:
            return "palette";
    }
    // Reached only for a value outside the enumerators. With no default case above, a compiler can
    // warn when a new part is added without a name.
    return "";
}

// Takes its own copy, so the caller's string stays as it was. Only ASCII letters change, whatever
// the locale; other bytes and the length are kept.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A number of at most nine digits at `at`, advanced past it.
bool ReadNumber(const std::string& s, std::size_t& at, std::int32_t& value) {
    const std::size_t start = at;
    value = 0;
    // Nine digits reach at most 999999999, which fits std::int32_t, so the multiplication cannot
    // overflow.
    while (at < s.size() && at - start < 9 && s[at] >= '0' && s[at] <= '9')
        value = value * 10 + (s[at++] - '0');
    // A digit still waiting here means a tenth one, and the number is refused rather than cut
    // short. What else follows is left to the caller.
    return at > start && (at == s.size() || s[at] < '0' || s[at] > '9');
}

std::string Stem(const TextureName& t) {
    const std::string name = OutputFileName(t.chunk, t.entry, OutputForm::kDds);
    return name.substr(0, name.size() - 4);  // less ".dds"
}

}  // namespace

// Explains why a file that looks like a texture's image is not used; empty when the file is read
// or does not start with the prefix at all. `textures` must be sorted, since it is searched by
// halving. The numbers are parsed from the lower-cased name, then the two proper names are rebuilt
// from them and compared with the file's, so any oddity of padding, suffix or extension shows up
// as a difference.
std::string NotReadLine(const std::string& file, std::span<const TextureName> textures,
                        bool ignoreCase) {
    static const std::string kPrefix = kOutputNamePrefix;
    const std::string lower = Lower(file);
    // rfind from position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the name.
    if (lower.rfind(kPrefix, 0) != 0) return {};
    const std::string notRead = Quoted(file) + " is not read: ";
    TextureName t;
    std::size_t at = kPrefix.size();
    // The order matters: the end of the string is tested before the separator is looked at, and
    // `at++` steps past the underscore so that the second number starts right after it.
    if (!ReadNumber(lower, at, t.chunk) || at >= lower.size() || lower[at++] != '_' ||
        !ReadNumber(lower, at, t.entry))
        return notRead + "the images read are named zorv_img_<chunk>_<entry>.dds or .png";
    const bool has = std::binary_search(textures.begin(), textures.end(), t);
    const std::string dds = OutputFileName(t.chunk, t.entry, OutputForm::kDds);
    const std::string png = OutputFileName(t.chunk, t.entry, OutputForm::kPng);
    const bool exact = file == dds || file == png;
    const bool otherCase = !exact && (lower == dds || lower == png);
    // For a texture the container lacks, a well-formed name gets the missing entry named; any
    // other spelling gets the naming rule instead, as its numbers may not have been meant as such.
    if (!has) {
        if (!exact && !otherCase)
            return notRead + "the images read are named zorv_img_<chunk>_<entry>.dds or .png";
        return notRead + "the container has no " + EntryName(t.chunk, t.entry);
    }
    if (exact || (otherCase && ignoreCase)) return {};
    // `lower` equals one of the two proper names here, so it can be offered as the new name.
    if (otherCase) return notRead + "names are read in lower case: rename it " + Quoted(lower);
    // The texture exists but the name fits neither form even in lower case, for instance with
    // another extension.
    return notRead + Stem(t) + "'s image is read from " + Quoted(dds) + " or " + Quoted(png);
}

std::string ImagesFolderLine(const std::string& folder, const std::string& reason) {
    return "cannot read the images' folder " + Quoted(folder) + ": " + reason;
}

// Names the first three textures and, when there are more, the last: with ten, the first, second,
// third and tenth. The size test also keeps back() from being called on an empty span.
std::string NoImageFoundLine(const std::string& folder, std::span<const TextureName> textures) {
    std::string names;
    constexpr std::size_t kShown = 3;
    for (std::size_t i = 0; i < textures.size() && i < kShown; ++i)
        names += (i ? ", " : "") + Stem(textures[i]) + ".dds or .png";
    if (textures.size() > kShown) names += ", ... " + Stem(textures.back()) + ".dds or .png";
    return "no image of a texture was found in " + Quoted(folder) + ": its " +
           Number(textures.size()) + (textures.size() == 1 ? " texture is" : " textures are") +
           " read from " + names + "; the output is the container unchanged";
}

// `reencoded` includes the reduced ones, so 10, 4 and 1 give "10 textures: 3 re-encoded, 1
// reduced, 6 unchanged". The counts are unsigned: reduced must not exceed reencoded, nor reencoded
// textures, or the differences wrap.
std::string ImportCountsLine(std::size_t textures, std::size_t reencoded, std::size_t reduced) {
    return Number(textures) + (textures == 1 ? " texture: " : " textures: ") +
           Number(reencoded - reduced) + " re-encoded, " + Number(reduced) + " reduced, " +
           Number(textures - reencoded) + " unchanged";
}

namespace {

// `part` of `whole` as a percentage of one decimal, rounded down, so that a
// share just under a quarter never shows as 25.0%.
std::string Share(std::uint32_t part, std::uint32_t whole) {
    // 1999 of 8000 gives 249 tenths, shown as 24.9%. The product is taken in 64 bits because 32
    // would overflow from about 4.3 million pixels; a `whole` of 0 gives 0.0% instead of a
    // division by zero.
    const std::uint64_t tenths = whole == 0 ? 0 : std::uint64_t{part} * 1000 / whole;
    return Number(tenths / 10) + "." + Number(tenths % 10) + "%";
}

// "name (note; rest)\n", without what is empty.
std::string WithNotes(const std::string& name, const std::string& note, const std::string& rest) {
    if (note.empty() && rest.empty()) return name + "\n";
    // With one of the two empty, joining them yields the other alone, without a stray separator.
    const std::string both = note.empty() || rest.empty() ? note + rest : note + "; " + rest;
    return name + " (" + both + ")\n";
}

}  // namespace

std::string ReplacedNote(std::uint32_t replaced, std::uint32_t visible) {
    // No visible pixels means no share to state; WithNotes leaves out an empty note.
    if (visible == 0) return {};
    return "replaced: " + Number(replaced) + " of " + Number(visible) + " visible pixels, " +
           Share(replaced, visible);
}

std::string ReducedText(const std::string& name, std::uint32_t changed, std::uint32_t unedited,
                        double psnr, const std::string& note) {
    char db[32];
    std::snprintf(db, sizeof db, "%.1f", psnr);
    return WithNotes(name, note,
                     "reduced: " + Number(changed) + (changed == 1 ? " pixel, " : " pixels, ") +
                         Number(unedited) + " unedited, PSNR " + db + " dB");
}

std::string ReencodedText(const std::string& name, std::uint32_t roundedAlpha,
                          const std::string& note) {
    if (roundedAlpha == 0) return WithNotes(name, note, {});
    return WithNotes(name, note,
                     "alpha rounded to the console's scale in " + Number(roundedAlpha) +
                         (roundedAlpha == 1 ? " pixel" : " pixels"));
}

// Unlike ReencodedText, the detail is given even when the count is 0; only the rounding part is
// dropped.
std::string PaletteEditText(const std::string& name, std::uint32_t changed, std::uint32_t rounded,
                            const std::string& note) {
    std::string text =
        "palette: " + Number(changed) + (changed == 1 ? " entry" : " entries") + " changed";
    if (rounded > 0) text += ", " + Number(rounded) + " alpha rounded to the console's scale";
    return WithNotes(name, note, text);
}

// A tail for another message, hence the leading semicolon; being empty when no entry differs, it
// can be appended without a test.
std::string PaletteEditHint(std::uint32_t entries) {
    if (entries == 0) return {};
    return "; its palette differs from the texture's at " + Number(entries) +
           (entries == 1 ? " entry" : " entries") +
           ": give --palette to store them as a palette edit, its indices as they stand";
}

// `rgba` has red first, unlike the pixel OutsidePaletteLine takes.
std::string VisibleEntryZeroLine(const std::string& name, const std::array<std::uint8_t, 4>& rgba) {
    char colour[96];
    std::snprintf(colour, sizeof colour, "red %u, green %u, blue %u, alpha %u",
                  static_cast<unsigned>(rgba[0]), static_cast<unsigned>(rgba[1]),
                  static_cast<unsigned>(rgba[2]), static_cast<unsigned>(rgba[3]));
    return CannotImport(name) + "its palette's entry 0 is " + colour +
           ", but index 0 is always clear on the console; give entry 0 alpha 0";
}

std::string ForeignImageLine(const std::string& name, std::uint32_t kept, std::uint32_t visible) {
    return CannotImport(name) + "it keeps " + Share(kept, visible) +
           " of its texture's visible pixels (" + Number(kept) + " of " + Number(visible) +
           "), so it may be another container's image; give --replace to take it anyway";
}

// Two files are at issue, so the line names both instead of opening with CannotImport.
std::string BothFormsDifferLine(const std::string& dds, const std::string& png) {
    return Quoted(dds) + " and " + Quoted(png) +
           " both differ from the texture and from each other; remove the one that is not "
           "the edit";
}

std::string PaletteInsideIndexBlockLine(const std::string& name, std::int32_t chunk,
                                        std::int32_t entry) {
    return CannotImport(name) + EntryName(chunk, entry) +
           " keeps its palette inside its own index block, so the two cannot be stored apart";
}

// A negative `otherEntry` stands for the word that ends the chunk's entries; `otherPart` is then
// ignored.
std::string OverlapLine(const std::string& name, std::int32_t chunk, std::int32_t entry,
                        EntryPart part, std::int32_t otherEntry, EntryPart otherPart) {
    const std::string other =
        otherEntry < 0 ? std::string("the word that ends the chunk's entries")
                       : "entry " + std::to_string(otherEntry) + "'s " + PartName(otherPart);
    return CannotImport(name) + EntryName(chunk, entry) + ": its " + PartName(part) +
           " shares bytes with " + other + ", so editing it would change another texture";
}

std::string OutsidePaletteLine(const std::string& name, std::uint32_t count, std::uint32_t x,
                               std::uint32_t y, const std::array<std::uint8_t, 4>& pixel) {
    char colour[96];
    // The pixel's bytes are in blue, green, red, alpha order, so red is read from index 2 and blue
    // from index 0. The casts give %u the unsigned int it expects, and the longest text, 39
    // characters, fits the buffer.
    std::snprintf(colour, sizeof colour, "red %u, green %u, blue %u, alpha %u",
                  static_cast<unsigned>(pixel[2]), static_cast<unsigned>(pixel[1]),
                  static_cast<unsigned>(pixel[0]), static_cast<unsigned>(pixel[3]));
    return CannotImport(name) + Number(count) + (count == 1 ? " pixel has" : " pixels have") +
           " a colour that the texture's palette does not hold, the first at x " + Number(x) +
           ", y " + Number(y) + " (" + colour +
           "); give --reduce to bring the image within 255 colours (--reduce=edits keeps every "
           "unedited pixel as it is), or --new-palette to store a new palette";
}

// The 255 is the 256 values of an 8-bit index less index 0, which is kept for clear.
std::string TooManyColoursLine(const std::string& name, std::size_t colours) {
    return CannotImport(name) + "a new palette holds 255 colours besides clear, the image has " +
           Number(colours) + "; give --reduce as well to reduce it to 255";
}

std::string ImageNoMemoryLine(const std::string& name) {
    return CannotImport(name) + "not enough memory";
}

std::string NoImportMemoryLine() { return "not enough memory for the import's buffers"; }

std::string ImageVanishedLine(const std::string& name) {
    return CannotImport(name) + "the file went away during the import";
}

std::string InputReadFailedLine(const std::string& path, std::uint64_t offset,
                                const std::string& reason) {
    return "cannot read " + Quoted(path) + " at offset " + Number(offset) + ": " + reason;
}

std::string InputEndedEarlyLine(const std::string& path, std::uint64_t offset) {
    return "cannot read " + Quoted(path) + " at offset " + Number(offset) +
           ": the file got shorter during the import";
}

}  // namespace rezirod
