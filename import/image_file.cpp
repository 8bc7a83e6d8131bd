/*
 * Decodes one image file into the caller's reusable buffers, or leaves a single line saying why it
 * could not. The cheap refusals come before the pixel buffer is reserved, and the name alone picks
 * the decoder.
 */
#include "import/image_file.h"

#include "dds/dds_reader.h"
#include "platform/read_whole.h"
#include "png/png_reader.h"

namespace rezirod {
namespace {

// The match is case-sensitive, so "a.PNG" goes to the DDS reader. The length test keeps the
// subtraction from wrapping on a shorter name.
bool IsPngName(const std::string& name) {
    const std::string tail = ".png";
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

std::string CannotRead(const std::string& name, const std::string& reason) {
    return "cannot read '" + name + "': " + reason;
}

}  // namespace

ImageFound ReadImageFile(const std::string& name, ByteSource& file, ImageBuffers& buffers,
                         std::string& line) {
    const bool png = IsPngName(name);
    if (png && !PngSupported()) {
        line = CannotRead(name, "this build reads DDS images only; save the texture as " +
                                    name.substr(0, name.size() - 3) + "dds");
        return ImageFound::kError;
    }
    const std::uint64_t size = file.Size();
    if (size > kImageFileCap) {
        line = CannotRead(name, "the file is " + std::to_string(size) +
                                    " bytes, more than any 512 x 512 image of " +
                                    std::to_string(kImageFileCap) + " bytes or less needs");
        return ImageFound::kError;
    }
    ByteBuffer& bytes = buffers.file;
    // The pixel buffer's pages are touched only by a decode into it.
    if (!buffers.pixels.Reserve(kPixelBufferSize)) {
        line = CannotRead(name, "not enough memory for its pixels");
        return ImageFound::kError;
    }
    const PixelBuffer pixels(buffers.pixels.data(), kPixelBufferSize);
    buffers.at = pixels.data();
    std::string reason;
    // The buffers are reused, and ImportWork::KeepImage swaps indices between them, so a flag left
    // set could pass off an earlier image's indices as this one's.
    buffers.indexed.given = false;
    // A PNG file is decoded as it is read (png/png_reader.h), so that its
    // size costs no memory; an 8-bit palette image gives its indices too.
    if (png) {
        if (ReadPngSource(file, bytes, pixels, buffers.indexed, reason)) return ImageFound::kPixels;
        line = CannotRead(name, reason);
        return ImageFound::kError;
    }
    // The decoder runs only on a complete read, and `reason` comes from the step that failed. It
    // may leave `buffers.at` inside `buffers.file`, which must then stay unchanged while the
    // pixels are in use.
    if (!ReadWhole(file, bytes, reason) ||
        !ReadDdsPixels(bytes.span(), pixels, buffers.at, reason)) {
        line = CannotRead(name, reason);
        return ImageFound::kError;
    }
    return ImageFound::kPixels;
}

}  // namespace rezirod
