// The PNG reader on top of libspng.
//
// libspng decodes every colour type and bit depth to red, green, blue, alpha;
// the transparency chunk is applied, gamma is not, so the pixels come out as
// stored. 16-bit images are decoded at 16 bits and rounded to 8 here
// (Round16), since libspng's own 8-bit form keeps the high byte alone. The
// decoder is held to what a 512 x 512 image needs before it reads anything
// past the header: the image limits refuse larger dimensions and the chunk
// limits keep the ancillary chunks it stores small.
//
// The file's own checks go first. Its build (png/png_structure.h: every
// chunk's CRC, the order of the chunks, the image data's zlib stream and its
// checksum, the rows it inflates to), read in pieces of 64 KiB, so that a
// damaged file is refused in the words of every reader. Then its chunk scan
// (png/png_colour.h), a few bytes a chunk: it holds the file to the limits
// on chunks (1,000 besides the image data, 256 KiB of text) and reads the
// colour chunks, which decide what the image's colours are; libspng only
// inflates the profile. A colour chunk libspng drops (it passes over many
// damaged ancillary chunks) is so never taken as missing.
//
// The decoder takes the file as a stream, piece by piece as it asks for
// them, never whole: it holds a few rows, its inflate window and the
// ancillary chunks it keeps, and reads past the others, so that its memory
// (under 2 MiB besides the pixels and the profile) does not follow the
// file's size, however large the chunks it skips.
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "png/png_colour.h"
#include "png/png_header.h"
#include "png/png_reader.h"
#include "png/png_structure.h"

namespace rezirod {
namespace {

// The ancillary chunks libspng keeps: the profile, inflated, up to its limit,
// and text and suggested palettes, of no use here, which the scan holds to
// theirs as stored (libspng inflates compressed text within what is left).
constexpr std::size_t kChunkSizeLimit = kIccProfileLimit;
constexpr std::size_t kChunkCacheLimit = kIccProfileLimit + kPngTextLimit;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

std::string Failure(const char* what, int error) {
    return std::string(what) + ": " + spng_strerror(error);
}

// The file as libspng reads it: in order, from wherever the source's bytes
// are. A read that fails keeps its reason, which tells more than the
// decoder's own word for it.
struct Stream {
    ByteSource& file;
    std::uint64_t offset = 0;
    std::string failure;
    PngColour colour;  // what the scan found, before libspng reads on
};

int ReadStream(spng_ctx*, void* user, void* to, std::size_t length) {
    Stream& stream = *static_cast<Stream*>(user);
    const std::uint64_t size = stream.file.Size();
    if (stream.offset > size || length > size - stream.offset) return SPNG_IO_EOF;
    std::string reason;
    switch (stream.file.ReadAt(stream.offset, {static_cast<std::uint8_t*>(to), length}, reason)) {
        case ReadStatus::kOk:
            stream.offset += length;
            return 0;
        case ReadStatus::kShort:
            stream.failure = "the file got shorter while it was read";
            return SPNG_IO_ERROR;
        case ReadStatus::kError:
            stream.failure = reason;
            return SPNG_IO_ERROR;
    }
    return SPNG_IO_ERROR;
}

// Why a decode failed: a failed read says it best. The scan has held the
// file to the limits on chunks as stored, so libspng's limits are met by what
// it inflates: the profile, where it stopped inside the iCCP chunk, else
// compressed text.
std::string DecodeFailure(int error, const Stream& stream) {
    if (!stream.failure.empty()) return stream.failure;
    const PngColour& colour = stream.colour;
    if (error != SPNG_ECHUNK_LIMITS) return Failure("damaged PNG file", error);
    if (colour.hasIcc && stream.offset > colour.iccOffset &&
        stream.offset <= colour.iccOffset + colour.iccLength + 4)
        return "its ICC profile '" + colour.iccName + "' is over " +
               std::to_string(kIccProfileLimit / (1024 * 1024)) + " MiB inflated, the most taken";
    return "its compressed text (zTXt, iTXt) inflates past " +
           std::to_string(kChunkCacheLimit / 1024) +
           " KiB with the profile, the most the decoder keeps";
}

bool Limit(spng_ctx* ctx, std::string& reason) {
    int error = spng_set_image_limits(ctx, kTextureWidth, kTextureHeight);
    if (!error) error = spng_set_chunk_limits(ctx, kChunkSizeLimit, kChunkCacheLimit);
    if (error) reason = Failure("the PNG decoder cannot be set up", error);
    return !error;
}

// The size IHDR claims, from the file's first bytes.
std::optional<PngSize> ClaimedSize(ByteSource& file) {
    std::array<std::uint8_t, 33> opening{};
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), opening.size()));
    std::string reason;
    if (file.ReadAt(0, std::span(opening).first(length), reason) != ReadStatus::kOk)
        return std::nullopt;
    return ReadPngSize(std::span(opening).first(length));
}

// The header alone: the image must be 512 x 512 before a row is decoded.
bool CheckHeader(spng_ctx* ctx, ByteSource& file, const Stream& stream, std::string& reason) {
    spng_ihdr ihdr{};
    const int error = spng_get_ihdr(ctx, &ihdr);
    if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT) {
        const std::optional<PngSize> size = ClaimedSize(file);
        reason = "512 x 512 needed, the image is " +
                 (size ? std::to_string(size->width) + " x " + std::to_string(size->height)
                       : std::string("larger"));
        return false;
    }
    if (error) {
        reason =
            stream.failure.empty() ? Failure("not a readable PNG file", error) : stream.failure;
        return false;
    }
    if (ihdr.width != kTextureWidth || ihdr.height != kTextureHeight) {
        reason = "512 x 512 needed, the image is " + std::to_string(ihdr.width) + " x " +
                 std::to_string(ihdr.height);
        return false;
    }
    return true;
}

// Red, green, blue, alpha as decoded into blue, green, red, alpha.
void SwapRedAndBlue(PixelBuffer pixels) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const std::uint8_t red = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = red;
    }
}

// The profile of the iCCP chunk the scan found, as libspng inflated it (it
// stays the context's); none where libspng dropped it, which the colour
// check refuses. False when reading the chunks met a damaged one.
bool InflatedProfile(spng_ctx* ctx, Stream& stream, std::string& reason) {
    spng_iccp iccp{};
    const int error = spng_get_iccp(ctx, &iccp);
    if (error == SPNG_ECHUNKAVAIL) return true;
    if (error) {
        reason = DecodeFailure(error, stream);
        return false;
    }
    if (stream.colour.hasIcc)
        stream.colour.icc = std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(iccp.profile), iccp.profile_len);
    return true;
}

// A 16-bit image: decoded at 16 bits (host order) a row at a time, so that
// it costs a row's buffer and not a second image's, each row converted where
// its colours need it and every sample rounded into blue, green, red, alpha.
// libspng gives an interlaced image's rows pass by pass, each row at its
// place in the image and the pass's pixels at theirs (Adam7: pass p takes
// every kStep[p]-th column from kFirst[p]).
bool Decode16(spng_ctx* ctx, const Stream& stream, const SrgbConversion& conversion,
              bool interlaced, PixelBuffer pixels, std::string& reason) {
    std::size_t size = 0;
    if (int error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA16, &size)) {
        reason = DecodeFailure(error, stream);
        return false;
    }
    if (size != kPixelBufferSize * 2) {
        reason = "the PNG decoder gives " + std::to_string(size) + " bytes, not 512 x 512 x 8";
        return false;
    }
    if (int error = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA16,
                                      SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
        reason = DecodeFailure(error, stream);
        return false;
    }
    static constexpr std::size_t kFirst[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::size_t kStep[7] = {8, 8, 4, 4, 2, 2, 1};
    std::array<std::uint16_t, kTextureWidth * 4> row{};
    for (;;) {
        spng_row_info info{};
        int error = spng_get_row_info(ctx, &info);
        if (error == SPNG_EOI) return true;
        if (!error) error = spng_decode_row(ctx, row.data(), sizeof row);
        if (error && error != SPNG_EOI) {
            reason = DecodeFailure(error, stream);
            return false;
        }
        if (info.row_num >= kTextureHeight || info.pass < 0 || info.pass > 6) {
            reason = "damaged PNG file: a row out of place";
            return false;
        }
        if (conversion.Needed()) conversion.Apply(row.data(), kTextureWidth);
        const std::size_t pass = static_cast<std::size_t>(info.pass);
        const std::size_t first = interlaced ? kFirst[pass] : 0;
        const std::size_t step = interlaced ? kStep[pass] : 1;
        std::uint8_t* const out = pixels.data() + info.row_num * kTextureWidth * 4;
        for (std::size_t x = first; x < kTextureWidth; x += step) {
            const std::uint16_t* in = &row[x * 4];
            out[x * 4] = Round16(in[2]);  // blue
            out[x * 4 + 1] = Round16(in[1]);
            out[x * 4 + 2] = Round16(in[0]);
            out[x * 4 + 3] = Round16(in[3]);
        }
        if (error == SPNG_EOI) return true;
    }
}

// The indices of an 8-bit palette image whose pixels were decoded: a
// second decode of the file, in the image's own form (a byte a pixel, the
// index). It is given only where it agrees with the pixels
// (png/png_indexed.h); a file that changed between the two reads, or a
// decode that fails now, leaves the image read by its pixels alone.
void DecodeIndices(ByteSource& file, ConstPixelBuffer pixels, PngIndices& indexed) {
    indexed.palette = ReadPngPalette(file);
    if (!indexed.palette.indexed8 || indexed.palette.entries == 0 ||
        !indexed.indices.Reserve(kIndexBlockSize))
        return;
    Context ctx(spng_ctx_new(0));
    std::string reason;
    if (!ctx || !Limit(ctx.get(), reason)) return;
    Stream stream{file, 0, {}, {}};
    std::size_t size = 0;
    if (spng_set_png_stream(ctx.get(), ReadStream, &stream) != 0 ||
        spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size) != 0 || size != kIndexBlockSize ||
        spng_decode_image(ctx.get(), indexed.indices.data(), size, SPNG_FMT_PNG, 0) != 0)
        return;
    const ConstIndexBlock indices(indexed.indices.data(), kIndexBlockSize);
    indexed.given = IndicesGivePixels(indexed.palette, indices, pixels);
}

bool Read(ByteSource& file, PixelBuffer pixels, PngIndices* indexed, std::string& reason) {
    // The file's build first (png/png_structure.h), as every reader checks
    // it: libspng's words for damage are not the other readers'.
    if (!CheckPngFile(file, reason)) return false;
    Context ctx(spng_ctx_new(0));
    if (!ctx) {
        reason = "no memory for the PNG decoder";
        return false;
    }
    if (!Limit(ctx.get(), reason)) return false;
    Stream stream{file, 0, {}, {}};
    if (int error = spng_set_png_stream(ctx.get(), ReadStream, &stream)) {
        reason = Failure("the PNG decoder cannot take the file", error);
        return false;
    }
    if (!CheckHeader(ctx.get(), file, stream, reason)) return false;
    spng_ihdr ihdr{};
    if (int error = spng_get_ihdr(ctx.get(), &ihdr)) {
        reason = Failure("not a readable PNG file", error);
        return false;
    }
    // What the file says of its colours, by its own chunks: converted to
    // sRGB where it is not.
    stream.colour = ReadPngColourChunks(file);
    if (!stream.colour.refusal.empty()) {
        reason = stream.colour.refusal;
        return false;
    }
    SrgbConversion conversion;
    if (!InflatedProfile(ctx.get(), stream, reason) ||
        !conversion.Prepare(stream.colour, ihdr.bit_depth == 16, reason))
        return false;
    if (ihdr.bit_depth == 16)
        return Decode16(ctx.get(), stream, conversion, ihdr.interlace_method != 0, pixels, reason);
    std::size_t size = 0;
    if (int error = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) {
        reason = DecodeFailure(error, stream);
        return false;
    }
    if (size != pixels.size()) {
        reason = "the PNG decoder gives " + std::to_string(size) + " bytes, not 512 x 512 x 4";
        return false;
    }
    if (int error = spng_decode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_RGBA8,
                                      SPNG_DECODE_TRNS)) {
        reason = DecodeFailure(error, stream);
        return false;
    }
    SwapRedAndBlue(pixels);
    if (conversion.Needed()) conversion.Apply(pixels);
    // Indices are colours as stored: none for an image whose colours were converted.
    else if (indexed != nullptr && ihdr.color_type == SPNG_COLOR_TYPE_INDEXED)
        DecodeIndices(file, pixels, *indexed);
    return true;
}

}  // namespace

bool PngSupported() { return true; }

bool ReadPngSource(ByteSource& file, ByteBuffer&, PixelBuffer pixels, std::string& reason) {
    return Read(file, pixels, nullptr, reason);
}

bool ReadPngSource(ByteSource& file, ByteBuffer&, PixelBuffer pixels, PngIndices& indexed,
                   std::string& reason) {
    indexed.given = false;
    return Read(file, pixels, &indexed, reason);
}

bool ReadPngImage(std::span<const std::uint8_t> file, PixelBuffer pixels, std::string& reason) {
    MemorySource source(file);
    ByteBuffer unused;
    return ReadPngSource(source, unused, pixels, reason);
}

}  // namespace rezirod
