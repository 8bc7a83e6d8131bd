// The texts of the import: the names it looks for, what it prints for a
// texture re-encoded, and every diagnostic line of its own (the walk's
// damage lines are those of container/messages.h).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string>

#include "container/byte_range.h"

namespace rezirod {

// The file an edit is read from: the texture's DDS or PNG file, named as
// extraction names them (OutputFileName, container/messages.h).
enum class ImageForm { kDds, kPng };

struct TextureName {
    std::int32_t chunk = 0;
    std::int32_t entry = 0;
    auto operator<=>(const TextureName&) const = default;
};

// For a file of the folder the images are read from, that looks meant for a
// texture (its name begins "zorv_img_" in any case) but is not read: the
// line that says so and why (another case, a name with more to it, a
// texture the container does not have). Empty for every other file and for
// the names read. `textures` is sorted; `ignoreCase` where the file system
// finds a name in any case, so that a name in another case is read.
std::string NotReadLine(const std::string& file, std::span<const TextureName> textures,
                        bool ignoreCase);
// The folder given for the images cannot be read (it does not exist, or is
// not a folder).
std::string ImagesFolderLine(const std::string& folder, const std::string& reason);
// No texture's image found at all: which folder, which names.
std::string NoImageFoundLine(const std::string& folder, std::span<const TextureName> textures);
// The last line of a run that wrote its output.
std::string ImportCountsLine(std::size_t textures, std::size_t reencoded, std::size_t reduced);

// What an image taken with --replace replaced of its texture's visible
// pixels, for the head of its standard output line's note, e.g.
// "replaced: 256858 of 262144 visible pixels, 97.9%". Empty for an image
// that needed no --replace (`replaced` is then 0 and `visible` 0).
std::string ReplacedNote(std::uint32_t replaced, std::uint32_t visible);
// Standard output for a texture re-encoded: its image's name, and in
// parentheses `note` (ReplacedNote) and, with a new palette, how many
// pixels' alpha was rounded, when any was.
std::string ReencodedText(const std::string& name, std::uint32_t roundedAlpha,
                          const std::string& note = {});
// Standard output for a texture whose colours were reduced: `note` first,
// how many pixels changed colour, how many of them were unedited, and the
// PSNR, e.g. "zorv_img_0_0.png (reduced: 2067 pixels, 0 unedited, PSNR 55.8 dB)".
std::string ReducedText(const std::string& name, std::uint32_t changed, std::uint32_t unedited,
                        double psnr, const std::string& note = {});

// Standard output for a palette edit taken with --palette: `note` first,
// how many palette entries changed and how many of them had their alpha
// rounded, e.g. "zorv_img_0_0.png (palette: 11 entries changed, 2 alpha
// rounded to the console's scale)".
std::string PaletteEditText(const std::string& name, std::uint32_t changed, std::uint32_t rounded,
                            const std::string& note = {});
// For the end of a refusal of an image read by its pixels that --palette
// would take as a palette edit: its palette differs from the texture's at
// `entries` entries. Empty for 0.
std::string PaletteEditHint(std::uint32_t entries);
// A palette edit that gives entry 0 a visible colour (red, green, blue,
// alpha as the image has it).
std::string VisibleEntryZeroLine(const std::string& name, const std::array<std::uint8_t, 4>& rgba);

std::string BothFormsDifferLine(const std::string& dds, const std::string& png);
std::string PaletteInsideIndexBlockLine(const std::string& name, std::int32_t chunk,
                                        std::int32_t entry);
// otherEntry < 0 is the word that ends the chunk's entries.
std::string OverlapLine(const std::string& name, std::int32_t chunk, std::int32_t entry,
                        EntryPart part, std::int32_t otherEntry, EntryPart otherPart);
std::string OutsidePaletteLine(const std::string& name, std::uint32_t count, std::uint32_t x,
                               std::uint32_t y, const std::array<std::uint8_t, 4>& pixel);
// An image that keeps less than a quarter of its texture's visible pixels.
std::string ForeignImageLine(const std::string& name, std::uint32_t kept, std::uint32_t visible);
std::string TooManyColoursLine(const std::string& name, std::size_t colours);
std::string ImageNoMemoryLine(const std::string& name);
std::string NoImportMemoryLine();
std::string ImageVanishedLine(const std::string& name);
std::string InputReadFailedLine(const std::string& path, std::uint64_t offset,
                                const std::string& reason);
std::string InputEndedEarlyLine(const std::string& path, std::uint64_t offset);

}  // namespace rezirod
