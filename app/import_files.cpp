#include "app/import_files.h"

#include <algorithm>
#include <filesystem>

#include "import/image_file.h"
#include "platform/folder.h"
#include "platform/text.h"

namespace rezirod {
namespace {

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
