/*
 * Serves an import in the page through calls to the script. A lookup asks the script for the named
 * file's size, wraps name and size as a byte source, and lets ReadImageFile pull the bytes through
 * it, while output pieces and diagnostic lines are passed straight on.
 */
#include "web/platform/host_images.h"

#include "import/image_file.h"
#include "platform/byte_source.h"
#include "web/platform/host.h"

namespace rezirod::web {
namespace {

// A dropped image file, as the script holds it.
class HostImageFile final : public ByteSource {
public:
    HostImageFile(const std::string& name, std::uint64_t size) : m_name(name), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst, std::string&) override {
        // The subtraction cannot wrap once offset is within the size: of 100 bytes, 20 from offset
        // 90 exceed the 10 left.
        if (offset > m_size || dst.size() > m_size - offset) return ReadStatus::kShort;
        if (!dst.empty())
            rz_host_image_read(m_name.data(), m_name.size(), static_cast<double>(offset),
                               dst.data(), dst.size());
        return ReadStatus::kOk;
    }

private:
    // Held by reference, so the caller's string must outlive this object.
    const std::string& m_name;
    std::uint64_t m_size;
};

}  // namespace

ImageFound HostImages::Find(const std::string& name, ImageBuffers& buffers, std::string& line) {
    const double size = rz_host_image_size(name.data(), name.size());
    // Tested before the cast, since a negative size has no unsigned value.
    if (size < 0) return ImageFound::kNone;
    HostImageFile file(name, static_cast<std::uint64_t>(size));
    return ReadImageFile(name, file, buffers, line);
}

bool HostSink::Write(std::span<const std::uint8_t> bytes, std::string&) {
    rz_host_output(bytes.data(), bytes.size());
    return true;
}

void HostLines::Diagnose(std::string_view line) { rz_host_diagnose(line.data(), line.size()); }

}  // namespace rezirod::web
