// What the stages of a colour reduction share (texture/reduce.h): the
// palette being made, one slot per palette colour; the histogram of the
// colours that may change, with what the rounds keep of each; and what each
// pixel is to the reduction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/byte_buffer.h"
#include "texture/colour_measure.h"
#include "texture/geometry.h"

namespace rezirod::reduce {

// An array of trivial values in a buffer that reports failure, or in
// memory that someone else holds for longer (texture/reduce_memory.h).
template <class T>
class Array {
public:
    Array() = default;
    Array(Array&& other) noexcept
        : m_bytes(std::move(other.m_bytes)), m_data(std::exchange(other.m_data, nullptr)) {}
    Array& operator=(Array&& other) noexcept {
        m_bytes = std::move(other.m_bytes);
        m_data = std::exchange(other.m_data, nullptr);
        return *this;
    }

    bool Allocate(std::size_t n) {
        m_bytes = ByteBuffer::Allocate(n * sizeof(T));
        return Hold();
    }
    // Zeroed, each page written before use (platform/byte_buffer.h says why).
    bool AllocateZeroed(std::size_t n) {
        m_bytes = ByteBuffer::AllocateZeroed(n * sizeof(T));
        return Hold();
    }
    // The values at `values`, which outlive the array.
    void Borrow(T* values) {
        m_bytes.Release();
        m_data = values;
    }
    bool empty() const { return m_data == nullptr; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }

private:
    bool Hold() {
        m_data = reinterpret_cast<T*>(m_bytes.data());
        return !m_bytes.empty();
    }

    ByteBuffer m_bytes;
    T* m_data = nullptr;
};

// A palette colour as the reduction sees it. Slot 0 is clear, fixed and
// active: index 0 always gives the zero pixel.
struct Slot {
    std::array<std::uint8_t, 4> stored{};  // red, green, blue, alpha on the console's scale
    Vec p{};
    bool fixed = false;   // its colour stays (clear, or needed by pixels that keep it)
    bool active = false;  // it has a colour that pixels may take
};

using Slots = std::array<Slot, kPaletteEntries>;

// Each slot's colour as the pixel word extraction gives (slot 0: zero).
using SlotWords = std::array<std::uint32_t, kPaletteEntries>;

// Each slot's twin: the lower slot of the same colour that takes its pixels,
// or the slot itself.
using Twins = std::array<std::uint8_t, kPaletteEntries>;

// One distinct colour of the pixels that may change, with its count.
struct Colour {
    Vec p;
    std::uint32_t weight;
};

// The distance of a colour that no palette colour is near yet: beyond any
// real one (4 x 65,025^2), and small enough to be weighted by any count.
inline constexpr std::int64_t kUnplaced = std::int64_t{1} << 36;

// The histogram and what the rounds keep of each of its colours.
struct Histogram {
    Array<Colour> colours;
    Array<std::uint8_t> slot;      // the palette colour it takes
    Array<std::int64_t> distance;  // its distance to that colour
    std::size_t size = 0;
};

// What each pixel is to the reduction: its histogram entry, or one of the
// marks below; and its flags.
inline constexpr std::uint32_t kStays = 0xFFFFFFFF;    // keeps its index, or its twin's
inline constexpr std::uint32_t kToZero = kStays - 1;   // clear, and becomes index 0
inline constexpr std::uint32_t kMovable = kStays - 2;  // a colour for the histogram
inline constexpr std::uint8_t kUnedited = 1;           // the pixel is extraction's own
inline constexpr std::uint8_t kDithered = 2;           // it takes part in the dithering

struct PixelMarks {
    Array<std::uint32_t> entry;  // kTexelCount of each
    Array<std::uint8_t> flags;
    // Its arrays, allocated unless they were given.
    bool Have() {
        return (!entry.empty() || entry.Allocate(kTexelCount)) &&
               (!flags.empty() || flags.Allocate(kTexelCount));
    }
};

}  // namespace rezirod::reduce
