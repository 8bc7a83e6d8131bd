// What extraction writes for each texture: a DDS file (the default), an
// RGBA PNG file (-p) or an indexed PNG file (-i). The pixels are the same in
// every form; the indexed one keeps the texture's indices and palette.
#pragma once

#include <cstdint>

namespace rezirod {

enum class OutputForm : std::uint8_t {
    kDds,
    kPng,
    kIndexedPng,
};

// The file name's extension, without the dot.
constexpr const char* OutputExtension(OutputForm form) {
    return form == OutputForm::kDds ? "dds" : "png";
}

}  // namespace rezirod
