#include "image_check.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dds/dds_reader.h"
#include "png/png_reader.h"

namespace rezirod {
namespace {

[[noreturn]] void Broken(const char* reader, const char* what, const std::string& reason) {
    std::fprintf(stderr, "image check: %s reader: %s (reason \"%s\")\n", reader, what,
                 reason.c_str());
    std::abort();
}

// Two pixel buffers held for the whole run, so that no run allocates one.
std::array<std::uint8_t, kPixelBufferSize> g_first;
std::array<std::uint8_t, kPixelBufferSize> g_second;

using Reader = bool (*)(std::span<const std::uint8_t>, PixelBuffer, std::string&);

// True when the reader took the file.
bool Check(const char* name, Reader read, std::span<const std::uint8_t> file) {
    std::string reason;
    const bool ok = read(file, PixelBuffer(g_first), reason);
    if (ok && !reason.empty()) Broken(name, "a reason for a success", reason);
    if (!ok && (reason.empty() || reason.find('\n') != std::string::npos || reason.back() == '.'))
        Broken(name, "a refusal without a one-line reason", reason);
    std::string again;
    if (read(file, PixelBuffer(g_second), again) != ok || again != reason)
        Broken(name, "a second read answers otherwise", again);
    if (ok && std::memcmp(g_first.data(), g_second.data(), kPixelBufferSize) != 0)
        Broken(name, "a second read gives other pixels", reason);
    return ok;
}

}  // namespace

void CheckImageReaders(std::span<const std::uint8_t> file) {
    constexpr std::size_t kSmallestDds = 128 + kPixelBufferSize;
    if (Check("DDS", ReadDdsImage, file) && file.size() < kSmallestDds)
        Broken("DDS", "a file shorter than its pixels taken", {});
    Check("PNG", ReadPngImage, file);
}

}  // namespace rezirod
