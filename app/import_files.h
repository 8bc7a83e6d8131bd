// The importer's side of the file system: the user's images, read from the
// current folder, and the output, written through a replacing file.
#pragma once

#include <cstdint>
#include <string>

#include "app/image_file.h"
#include "container/import.h"
#include "platform/byte_buffer.h"
#include "platform/file.h"

namespace rezirod {

// Images named as extraction names them, in the current folder: read whole
// and decoded as app/image_file.h says. A DDS file whose pixels lie as a
// pixel buffer's do (as extraction writes them) is used where it was read,
// without a copy.
class FolderImages final : public ImageSource {
public:
    ImageFound Find(const std::string& name, ImageBuffers& buffers, std::string& line) override;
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
