// The import's sides in the page: the images are the files the user dropped
// (the script holds them by name), the output goes back to the script piece
// by piece, and the importer's lines go to the script as they come.
#pragma once

#include <string>
#include <string_view>

#include "import/import.h"

namespace rezirod::web {

// Read and decoded exactly as the command-line importer reads a file of
// its folder (import/image_file.h).
class HostImages final : public ImageSource {
public:
    ImageFound Find(const std::string& name, ImageBuffers& buffers, std::string& line) override;
};

class HostSink final : public ByteSink {
public:
    bool Write(std::span<const std::uint8_t> bytes, std::string& reason) override;
};

class HostLines final : public LineSink {
public:
    void Diagnose(std::string_view line) override;
};

}  // namespace rezirod::web
