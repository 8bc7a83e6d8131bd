#include "app/import_files.h"

#include "app/image_file.h"

namespace rezirod {

ImageFound FolderImages::Find(const std::string& name, ImageBuffers& buffers, std::string& line) {
    InputFile file;
    std::string reason;
    if (!file.Open(name.c_str(), reason)) {
        if (NoSuchFile(name.c_str())) return ImageFound::kNone;
        line = "cannot open '" + name + "': " + reason;
        return ImageFound::kError;
    }
    const std::uint64_t size = file.Size();
    if (!PrepareImageFile(name, size, buffers, line)) return ImageFound::kError;
    switch (file.ReadAt(0, buffers.file.span(), reason)) {
        case ReadStatus::kOk:
            break;
        case ReadStatus::kShort:
            line = CannotReadImageLine(name, "the file got shorter while it was read");
            return ImageFound::kError;
        case ReadStatus::kError:
            line = CannotReadImageLine(name, reason);
            return ImageFound::kError;
    }
    return DecodeImageFile(name, buffers, line);
}

}  // namespace rezirod
