// Checks of pixel buffers for the image reader tests: an equality whose
// failure says where, and what a reader gives for a file or an opaque form.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "support/container_builder.h"
#include "texture/palette.h"

namespace rezirod::test {

// How many pixels differ and where the first does, for a failure that says
// something.
inline ::testing::AssertionResult SamePixels(const Bytes& got, const Bytes& want) {
    if (got == want) return ::testing::AssertionSuccess();
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << got.size() << " bytes, " << want.size() << " expected";
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
    std::size_t count = 0;
    for (std::size_t i = 0; i + 4 <= got.size(); i += 4)
        count += !std::equal(&got[i], &got[i] + 4, &want[i]);
    return ::testing::AssertionFailure()
           << count << " pixels differ, the first at (" << at / 4 % 512 << ", " << at / 4 / 512
           << ") byte " << at % 4 << ": " << int{got[at]} << " read, " << int{want[at]}
           << " expected";
}

// The same pixels with every alpha 255.
inline Bytes Opaque(Bytes bgra) {
    for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
    return bgra;
}

// A reader's result: the pixels, or the reason it refused the file.
struct Read {
    bool ok = false;
    Bytes pixels;
    std::string reason;
};

// Runs `reader` (ReadDdsImage, ReadPngImage) over `file`.
template <typename Reader>
Read ReadWith(Reader reader, const Bytes& file) {
    Read r;
    r.pixels.assign(kPixelBufferSize, 0);
    r.ok = reader(file, PixelBuffer(r.pixels.data(), kPixelBufferSize), r.reason);
    return r;
}

}  // namespace rezirod::test
