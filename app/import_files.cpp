#include "app/import_files.h"

#include <algorithm>
#include <filesystem>

#include "dds/dds_reader.h"
#include "platform/folder.h"
#include "platform/text.h"
#include "png/png_reader.h"

namespace rezirod {
namespace {

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

std::string CannotRead(const std::string& name, const std::string& reason) {
    return "cannot read '" + name + "': " + reason;
}

// The current folder as the user would name it.
std::string CurrentFolder() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    if (error) return ".";
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace

std::vector<std::string> FolderLines(const ContainerImport& import) {
    std::vector<std::string> lines;
    std::vector<TextureName> sorted = import.Textures();
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> names;
    std::string reason;
    if (ListFolder(".", names, reason))
        for (const std::string& name : names)
            if (std::string line = NotReadLine(name, sorted, kNamesIgnoreCase); !line.empty())
                lines.push_back(ConsoleBytes(line));
    if (import.ImagesFound() == 0 && !import.Textures().empty())
        lines.push_back(ConsoleBytes(NoImageFoundLine(CurrentFolder(), import.Textures())));
    return lines;
}

ImageFound FolderImages::Find(const std::string& name, ImageBuffers& buffers, std::string& line) {
    const bool png = EndsWith(name, ".png");
    InputFile file;
    std::string reason;
    if (!file.Open(name.c_str(), reason)) {
        if (NoSuchFile(name.c_str())) return ImageFound::kNone;
        line = "cannot open '" + name + "': " + reason;
        return ImageFound::kError;
    }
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
    if (!buffers.pixels.Reserve(kPixelBufferSize) ||
        !bytes.Reserve(static_cast<std::size_t>(size))) {
        line = CannotRead(name, "not enough memory for its " + std::to_string(size) + " bytes");
        return ImageFound::kError;
    }
    switch (file.ReadAt(0, bytes.span(), reason)) {
        case ReadStatus::kOk:
            break;
        case ReadStatus::kShort:
            line = CannotRead(name, "the file got shorter while it was read");
            return ImageFound::kError;
        case ReadStatus::kError:
            line = CannotRead(name, reason);
            return ImageFound::kError;
    }
    const PixelBuffer pixels(buffers.pixels.data(), kPixelBufferSize);
    buffers.at = pixels.data();
    const bool decoded = png ? ReadPngImage(bytes.span(), pixels, reason)
                             : ReadDdsPixels(bytes.span(), pixels, buffers.at, reason);
    if (!decoded) {
        line = CannotRead(name, reason);
        return ImageFound::kError;
    }
    return ImageFound::kPixels;
}

}  // namespace rezirod
