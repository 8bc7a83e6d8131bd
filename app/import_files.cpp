/*
 * Connects the importer to the folder of images. During the run FolderImages::Find opens the file
 * of a given name and passes it to ReadImageFile; afterwards FolderLines sets the folder's listing
 * against the import's textures. FolderLines needs a finished import, since it reads its textures
 * and its count of images found.
 */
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
    // The path only serves a message, so a failure here falls back to the dot instead of being
    // reported.
    if (error) return ".";
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    // Adds no second separator: "in/" and "a.dds" give "in/a.dds". A final backslash counts as one
    // only where kNamesIgnoreCase is set.
    return last == '/' || (kNamesIgnoreCase && last == '\\') ? folder + name : folder + "/" + name;
}

std::vector<std::string> FolderLines(const ContainerImport& import, const std::string& folder) {
    std::vector<std::string> lines;
    std::vector<TextureName> sorted = import.Textures();
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> names;
    std::string reason;
    if (ListFolder(folder.empty() ? "." : folder.c_str(), names, reason))
        for (const std::string& name : names)
            if (std::string line = NotReadLine(name, sorted, kNamesIgnoreCase); !line.empty())
                lines.push_back(ConsoleBytes(line));
    if (import.ImagesFound() == 0 && !import.Textures().empty())
        lines.push_back(ConsoleBytes(
            NoImageFoundLine(folder.empty() ? CurrentFolder() : folder, import.Textures())));
    return lines;
}

ImageFound FolderImages::Find(const std::string& name, ImageBuffers& buffers, std::string& line) {
    // Named in the lines where it lies.
    const std::string path = InFolder(m_folder, name);
    InputFile file;
    std::string reason;
    if (!file.Open(path.c_str(), reason)) {
        // A missing file is an ordinary result, a texture without an image; other failures to open
        // are errors.
        if (NoSuchFile(path.c_str())) return ImageFound::kNone;
        line = "cannot open '" + path + "': " + reason;
        return ImageFound::kError;
    }
    return ReadImageFile(path, file, buffers, line);
}

}  // namespace rezirod
