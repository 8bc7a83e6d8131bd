/*
 * Takes one image file from its name and size to decoded pixels in two steps, between which the
 * caller fills buffers.file. PrepareImageFile refuses the file or reserves both buffers, and
 * DecodeImageFile relies on the pixel buffer reserved there. Both choose the format by the same
 * test of the name.
 */
#include "app/image_file.h"

#include "dds/dds_reader.h"
#include "png/png_reader.h"

namespace rezirod {
namespace {

// The case counts, so a.PNG goes to the DDS reader. The length is tested first because the
// subtraction would wrap around for a name under four characters.
bool IsPngName(const std::string& name) {
    const std::string tail = ".png";
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string CannotReadImageLine(const std::string& name, const std::string& reason) {
    return "cannot read '" + name + "': " + reason;
}

bool PrepareImageFile(const std::string& name, std::uint64_t size, ImageBuffers& buffers,
                      std::string& line) {
    if (IsPngName(name) && !PngSupported()) {
        line = CannotReadImageLine(name, "this build reads DDS images only; save the texture as " +
                                             name.substr(0, name.size() - 3) + "dds");
        return false;
    }
    // Past this test the size fits even a 32-bit size_t, so the cast below loses nothing.
    if (size > kImageFileCap) {
        line = CannotReadImageLine(name, "the file is " + std::to_string(size) +
                                             " bytes, more than any 512 x 512 image of " +
                                             std::to_string(kImageFileCap) + " bytes or less needs");
        return false;
    }
    // The pixel buffer's pages are touched only by a decode into it.
    if (!buffers.pixels.Reserve(kPixelBufferSize) ||
        !buffers.file.Reserve(static_cast<std::size_t>(size))) {
        line = CannotReadImageLine(name,
                                   "not enough memory for its " + std::to_string(size) + " bytes");
        return false;
    }
    return true;
}

ImageFound DecodeImageFile(const std::string& name, ImageBuffers& buffers, std::string& line) {
    const PixelBuffer pixels(buffers.pixels.data(), kPixelBufferSize);
    // ReadPngImage is not given buffers.at, so a decoded PNG is found through the value set here.
    buffers.at = pixels.data();
    std::string reason;
    const bool decoded = IsPngName(name)
                             ? ReadPngImage(buffers.file.span(), pixels, reason)
                             : ReadDdsPixels(buffers.file.span(), pixels, buffers.at, reason);
    if (!decoded) {
        line = CannotReadImageLine(name, reason);
        return ImageFound::kError;
    }
    return ImageFound::kPixels;
}

}  // namespace rezirod
