// Writing a texture as a PNG file: 512 x 512, 8 bits a sample, in one of two
// forms.
//
//   - RGBA (colour type 6): every pixel's red, green, blue and alpha, for
//     any editor; a reader gets back exactly the pixels extraction gives.
//   - Indexed (colour type 3): every texel's palette index as it stands,
//     with the palette's 256 colours in index order in PLTE (red, green,
//     blue) and tRNS (alpha), as extraction expands them, for editors that
//     keep a palette and its per-entry alpha.
//
// Both carry an sRGB chunk (rendering intent perceptual): the colours are
// sRGB values, and a reader that manages colour takes them as they are.
// The file is the signature, IHDR, sRGB, for the indexed form PLTE and tRNS,
// one IDAT holding the whole zlib stream, and IEND.
//
// An RGBA row takes filter type 2, Up (each byte less the byte above), where
// its bytes so taken, as signed numbers, sum to less than three quarters of
// the row's own: a drawn texture's rows are mostly the row above, shifted or
// a shade apart, whose differences repeat as zeros and small numbers. Every
// other row, and every indexed one, takes type 0, none: a texture drawn from
// 256 colours repeats whole pixels, which the compressor finds as they are,
// and where the rows are not alike, filtering turns them into differences
// that repeat less (with libdeflate, on random and on blocky textures,
// files 15 % to 60 % smaller than with Sub or Up on every row, made in about
// two thirds of the time; with igzip, Up on every row made random textures'
// files over twice as large). On the sample's four drawn images the rule
// halved the files (with igzip 185 KB for the four, 95 KB with it) and took
// some 7 % off the processor time of `-p` on one thread; on random textures
// it takes none of the rows, for about 2 % more.
// The compressor runs at a fast level (png/png_deflate.h): a user's disk and
// time matter more than a tenth of size.
#pragma once

#include <cstdint>
#include <span>

#include "platform/byte_buffer.h"
#include "png/png_deflate.h"
#include "texture/geometry.h"

namespace rezirod {

// The bytes of each row in the file: its filter type, then its samples.
inline constexpr std::size_t kPngRgbaRowBytes = 1 + kTextureWidth * 4;
inline constexpr std::size_t kPngIndexedRowBytes = 1 + kTextureWidth;

class CPngMaker {
public:
    // `pixels`: the tool's pixel buffer, blue, green, red, alpha. The file's
    // bytes, which stay the maker's until its next call; empty when memory
    // could not be had.
    std::span<const std::uint8_t> MakeRgba(std::span<const std::uint8_t, kPixelBufferSize> pixels);

    // The same for the texture of `indices` (row order) and `colours`, the
    // pixel of each index (blue, green, red, alpha: texture/palette.h's
    // ExpandedColours): each row is looked up straight into the image data
    // by the palette's expansion (texture/palette.h, with the processor's
    // vector instructions), with no pixel buffer between, whose writing and
    // reading took a sixth of the time of a texture that compresses well.
    std::span<const std::uint8_t> MakeRgba(std::span<const std::uint8_t, kTexelCount> indices,
                                           std::span<const std::uint8_t, kPaletteSize> colours);

    // The indexed file of the texture of `indices` and `colours`, as above.
    std::span<const std::uint8_t> MakeIndexed(std::span<const std::uint8_t, kTexelCount> indices,
                                              std::span<const std::uint8_t, kPaletteSize> colours);

    // Makes the maker's buffers and its compressor's state, once; false when
    // the memory cannot be had (tried again at the next call). The rows and
    // the file are a block each, which the system may back with large pages
    // (platform/byte_buffer.h): some 2 MiB a thread, which in 4 KiB pages
    // cost a fault each, at once on every thread that starts.
    bool Ready();
    // Faults in every page of the blocks, for a thread that makes its buffers
    // before its first job.
    void Touch();

private:
    // The file whose chunks before the image data m_file already holds
    // (`opening` bytes): the first `rowsLength` bytes of m_rows compressed
    // into one IDAT, and IEND.
    std::span<const std::uint8_t> Finish(std::size_t opening, std::size_t rowsLength);

    PngDeflate m_deflate;
    ByteBuffer m_rowsBlock;
    ByteBuffer m_fileBlock;
    std::uint8_t* m_rows = nullptr;  // the image data before compression: the rows with their
                                     // filter bytes
    std::span<std::uint8_t> m_file;  // the file as it is made
};

}  // namespace rezirod
