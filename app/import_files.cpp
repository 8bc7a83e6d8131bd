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
    return ReadImageFile(name, file, buffers, line);
}

}  // namespace rezirod
