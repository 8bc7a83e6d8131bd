/*
 * Turns each image of a walk into a thumbnail and passes text and lines to the script. StageImage
 * checks the size and shrinks the pixels at once; the script gets the result only when Commit is
 * called on the staged object, so one dropped uncommitted never reaches it.
 */
#include "web/platform/thumbnail_output.h"

#include "dds/dds_maker.h"
#include "web/platform/host.h"
#include "web/thumbnail.h"

namespace rezirod::web {
namespace {

class StagedThumbnail final : public StagedImage {
public:
    explicit StagedThumbnail(std::string name) : m_name(std::move(name)) {}
    bool Commit(std::string&) override {
        rz_host_texture(m_name.data(), m_name.size(), thumbnail.data(), thumbnail.size());
        return true;
    }
    Thumbnail thumbnail;

private:
    std::string m_name;
};

}  // namespace

std::unique_ptr<StagedImage> ThumbnailOutput::StageImage(const std::string& name,
                                                         std::span<const std::uint8_t> image,
                                                         std::string& reason) {
    // The exact size is what lets the fixed-size subspan below stay within the image.
    if (image.size() != kDdsFileSize) {
        reason = "the image is not a texture's DDS file";
        return nullptr;
    }
    // The staged object owns its name and thumbnail, so it needs nothing of image after this call.
    auto staged = std::make_unique<StagedThumbnail>(name);
    MakeThumbnail(image.subspan<kDdsHeaderSize, kPixelBufferSize>(), staged->thumbnail);
    return staged;
}

void ThumbnailOutput::Print(std::string_view text) { rz_host_print(text.data(), text.size()); }

void ThumbnailOutput::Diagnose(std::string_view line) {
    rz_host_diagnose(line.data(), line.size());
}

}  // namespace rezirod::web
