/*
 * Builds the import's texts as strings and prints nothing itself. The functions share no state, so
 * they can be called in any order. A refusal that concerns one named image opens through
 * CannotImport, and a failed read of the input gives the path and offset instead. ReencodedText
 * alone ends with a newline, since it is output text; the diagnostic lines carry none.
 */
#include "container/import_messages.h"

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

// The words fit after "its" or "entry 1's" in OverlapLine, so they carry no article.
const char* PartName(EntryPart part) {
    switch (part) {
        case EntryPart::kWord:
            return "entry word";
        case EntryPart::kIndexBlock:
            return "index block";
        case EntryPart::kPalette:
            return "palette";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new part is left out.
    return "";
}

}  // namespace

std::string ImageFileName(std::int32_t chunk, std::int32_t entry, ImageForm form) {
    std::string name = OutputFileName(chunk, entry);  // the one place of the name's rule
    // Called without a form, it gives the .dds name.
    if (form == ImageForm::kPng) name.replace(name.size() - 3, 3, "png");
    // Swaps the last three characters and keeps the dot, so it relies on a three-letter extension:
    // "zorv_img_3_5.dds" has 16 characters, and those from 13 on become "png".
    return name;
}

std::string ReencodedText(const std::string& name, std::uint32_t roundedAlpha) {
    // With nothing rounded the text is the same as WrittenText gives for an extracted file.
    if (roundedAlpha == 0) return name + "\n";
    return name + " (alpha rounded to the console's scale in " + Number(roundedAlpha) +
           (roundedAlpha == 1 ? " pixel)\n" : " pixels)\n");
}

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

std::string OverlapLine(const std::string& name, std::int32_t chunk, std::int32_t entry,
                        EntryPart part, std::int32_t otherEntry, EntryPart otherPart) {
    // A negative otherEntry selects the end word, and otherPart is then ignored. Otherwise entry 1
    // with its palette gives "entry 1's palette".
    const std::string other =
        otherEntry < 0 ? std::string("the word that ends the chunk's entries")
                       : "entry " + std::to_string(otherEntry) + "'s " + PartName(otherPart);
    return CannotImport(name) + EntryName(chunk, entry) + ": its " + PartName(part) +
           " shares bytes with " + other + ", so editing it would change another texture";
}

std::string OutsidePaletteLine(const std::string& name, std::uint32_t count, std::uint32_t x,
                               std::uint32_t y, const std::array<std::uint8_t, 4>& pixel) {
    // Four values of at most 255 need 39 characters and the terminator, so the text is never cut.
    char colour[96];
    // The pixel's bytes lie in the order blue, green, red, alpha, hence the indices 2, 1, 0, 3 for
    // a text that starts with red.
    std::snprintf(colour, sizeof colour, "red %u, green %u, blue %u, alpha %u",
                  static_cast<unsigned>(pixel[2]), static_cast<unsigned>(pixel[1]),
                  static_cast<unsigned>(pixel[0]), static_cast<unsigned>(pixel[3]));
    // `count` is the number of all such pixels, while x, y and the colour describe the first
    // alone; only a count of 1 takes the singular.
    return CannotImport(name) + Number(count) + (count == 1 ? " pixel has" : " pixels have") +
           " a colour that the texture's palette does not hold, the first at x " + Number(x) +
           ", y " + Number(y) + " (" + colour +
           "); reduce the image to the palette's colours, or give --new-palette to store a new "
           "palette";
}

// The limit of 255 is fixed in the text and not checked here; `colours` is the image's own count,
// with clear left out.
std::string TooManyColoursLine(const std::string& name, std::size_t colours) {
    return CannotImport(name) + "a new palette holds 255 colours besides clear, the image has " +
           Number(colours) + "; reduce it to 255 colours or fewer in an image editor";
}

std::string ImageNoMemoryLine(const std::string& name) {
    return CannotImport(name) + "not enough memory";
}

std::string NoImportMemoryLine() { return "not enough memory for the import's buffers"; }

std::string ImageVanishedLine(const std::string& name) {
    return CannotImport(name) + "the file went away during the import";
}

// `reason` goes in as it is, after the colon; InputEndedEarlyLine is for a read that came up short
// and so has no system reason to give.
std::string InputReadFailedLine(const std::string& path, std::uint64_t offset,
                                const std::string& reason) {
    return "cannot read " + Quoted(path) + " at offset " + Number(offset) + ": " + reason;
}

std::string InputEndedEarlyLine(const std::string& path, std::uint64_t offset) {
    return "cannot read " + Quoted(path) + " at offset " + Number(offset) +
           ": the file got shorter during the import";
}

}  // namespace rezirod
