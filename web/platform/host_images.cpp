#include "web/platform/host_images.h"

#include "app/image_file.h"
#include "web/platform/host.h"

namespace rezirod::web {

ImageFound HostImages::Find(const std::string& name, ImageBuffers& buffers, std::string& line) {
    const double size = rz_host_image_size(name.data(), name.size());
    if (size < 0) return ImageFound::kNone;
    if (!PrepareImageFile(name, static_cast<std::uint64_t>(size), buffers, line))
        return ImageFound::kError;
    rz_host_image_copy(name.data(), name.size(), buffers.file.data());
    return DecodeImageFile(name, buffers, line);
}

bool HostSink::Write(std::span<const std::uint8_t> bytes, std::string&) {
    rz_host_output(bytes.data(), bytes.size());
    return true;
}

void HostLines::Diagnose(std::string_view line) { rz_host_diagnose(line.data(), line.size()); }

}  // namespace rezirod::web
