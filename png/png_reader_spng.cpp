// The PNG reader on top of libspng.
//
// libspng decodes every colour type and bit depth to 8-bit red, green, blue,
// alpha; the transparency chunk is applied, gamma is not, so the pixels come
// out as stored (16-bit samples keep their high byte). The decoder is held to
// what a 512 x 512 image needs before it reads anything past the header: the
// image limits refuse larger dimensions and the chunk limits keep the
// ancillary chunks it stores small. Its own chunk count limit (1,000 chunks)
// bounds its walk; this version refuses any other value but 0 for it.
//
// The decoder takes the file as a stream, piece by piece as it asks for
// them, never whole: it holds a few rows, its inflate window and the
// ancillary chunks it keeps, and reads past the others, so that its memory
// (under 2 MiB besides the pixels) does not follow the file's size, however
// large the chunks it skips.
#include <spng.h>

#include <algorithm>
#include <array>
#include <memory>

#include "png/png_header.h"
#include "png/png_reader.h"

namespace rezirod {
namespace {

// The ancillary chunks libspng keeps (text, profiles, suggested palettes) are
// of no use here: none may pass 64 KiB, all of them together 256 KiB.
constexpr std::size_t kChunkSizeLimit = 64 * 1024;
constexpr std::size_t kChunkCacheLimit = 256 * 1024;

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

// Why a decode failed: a failed read says it best. The chunk limits are
// reached by valid files too, so that refusal says which limits they are.
std::string DecodeFailure(int error, const Stream& stream) {
    if (!stream.failure.empty()) return stream.failure;
    std::string reason = Failure("damaged PNG file", error);
    if (error == SPNG_ECHUNK_LIMITS)
        reason += " (over 1,000 chunks, or text and other ancillary chunks over " +
                  std::to_string(kChunkCacheLimit / 1024) + " KiB together)";
    return reason;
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
        reason = stream.failure.empty() ? Failure("not a readable PNG file", error)
                                        : stream.failure;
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

}  // namespace

bool PngSupported() { return true; }

bool ReadPngSource(ByteSource& file, ByteBuffer&, PixelBuffer pixels, std::string& reason) {
    if (file.Size() == 0) {
        reason = "not a PNG file (it is empty)";
        return false;
    }
    Context ctx(spng_ctx_new(0));
    if (!ctx) {
        reason = "no memory for the PNG decoder";
        return false;
    }
    if (!Limit(ctx.get(), reason)) return false;
    Stream stream{file, 0, {}};
    if (int error = spng_set_png_stream(ctx.get(), ReadStream, &stream)) {
        reason = Failure("the PNG decoder cannot take the file", error);
        return false;
    }
    if (!CheckHeader(ctx.get(), file, stream, reason)) return false;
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
    return true;
}

bool ReadPngImage(std::span<const std::uint8_t> file, PixelBuffer pixels, std::string& reason) {
    MemorySource source(file);
    ByteBuffer unused;
    return ReadPngSource(source, unused, pixels, reason);
}

}  // namespace rezirod
