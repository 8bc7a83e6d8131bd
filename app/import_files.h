// The importer's side of the file system: the user's images, read from the
// current folder, and the output, written through a replacing file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/image_file.h"
#include "import/import.h"
#include "platform/byte_buffer.h"
#include "platform/file.h"

namespace rezirod {

// Images named as extraction names them, in the images' folder (the
// current one where `folder` is empty): read whole
// and decoded as import/image_file.h says. A DDS file whose pixels lie as a
// pixel buffer's do (as extraction writes them) is used where it was read,
// without a copy.
class FolderImages final : public ImageSource {
public:
    explicit FolderImages(std::string folder) : m_folder(std::move(folder)) {}
    ImageFound Find(const std::string& name, ImageBuffers& buffers, std::string& line) override;

private:
    std::string m_folder;
};

// The path of the file `name` in `folder` (the current one where it is empty).
std::string InFolder(const std::string& folder, const std::string& name);

// What standard error gets about the images' folder (the current one where
// `folder` is empty) once an import wrote its output: a line for each file
// there that looks meant for a texture but was not read, and one when no
// texture's image was found at all. The names are in the console's bytes.
std::vector<std::string> FolderLines(const ContainerImport& import, const std::string& folder);

// The output of a dry run: taken and let go.
class DiscardSink final : public ByteSink {
public:
    bool Write(std::span<const std::uint8_t>, std::string&) override { return true; }
};

// The output container, written piece by piece into its temporary.
class StagedFileSink final : public ByteSink {
public:
    explicit StagedFileSink(StagedFile& file) : m_file(file) {}
    bool Write(std::span<const std::uint8_t> bytes, std::string& reason) override {
        return m_file.Append(bytes, reason);
    }

private:
    StagedFile& m_file;
};

}  // namespace rezirod
