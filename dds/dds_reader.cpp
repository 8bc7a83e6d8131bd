#include "dds/dds_reader.h"

namespace rezirod {

// Placeholder until the reader lands: refuses every file.
bool ReadDdsImage(std::span<const std::uint8_t>, PixelBuffer, std::string& reason) {
    reason = "DDS reading is not built yet";
    return false;
}

}  // namespace rezirod
