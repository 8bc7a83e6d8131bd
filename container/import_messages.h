// The texts of the import: the names it looks for, what it prints for a
// texture re-encoded, and every diagnostic line of its own (the walk's
// damage lines are those of container/messages.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "container/byte_range.h"

namespace rezirod {

enum class ImageForm { kDds, kPng };

// "zorv_img_<chunk>_<entry>.dds" or ".png": the names extraction gives.
std::string ImageFileName(std::int32_t chunk, std::int32_t entry, ImageForm form);

// Standard output for a texture re-encoded: its image's name, and with a new
// palette how many pixels' alpha was rounded, when any was.
std::string ReencodedText(const std::string& name, std::uint32_t roundedAlpha);

std::string BothFormsDifferLine(const std::string& dds, const std::string& png);
std::string PaletteInsideIndexBlockLine(const std::string& name, std::int32_t chunk,
                                        std::int32_t entry);
// otherEntry < 0 is the word that ends the chunk's entries.
std::string OverlapLine(const std::string& name, std::int32_t chunk, std::int32_t entry,
                        EntryPart part, std::int32_t otherEntry, EntryPart otherPart);
std::string OutsidePaletteLine(const std::string& name, std::uint32_t count, std::uint32_t x,
                               std::uint32_t y, const std::array<std::uint8_t, 4>& pixel);
std::string TooManyColoursLine(const std::string& name, std::size_t colours);
std::string ImageNoMemoryLine(const std::string& name);
std::string NoImportMemoryLine();
std::string ImageVanishedLine(const std::string& name);
std::string InputReadFailedLine(const std::string& path, std::uint64_t offset,
                                const std::string& reason);
std::string InputEndedEarlyLine(const std::string& path, std::uint64_t offset);

}  // namespace rezirod
