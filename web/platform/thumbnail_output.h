// The walk's output in the page: every image stored becomes a thumbnail
// handed to the script as its name is announced, and the tool's text and
// diagnostic lines go to the script as they come. The images themselves are
// let go at once (the page asks for a texture again when it shows or saves
// it whole), so memory does not grow with the number of textures.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "container/walk_output.h"

namespace rezirod::web {

class ThumbnailOutput final : public WalkOutput {
public:
    std::unique_ptr<StagedImage> StageImage(const std::string& name,
                                            std::span<const std::uint8_t> image,
                                            std::string& reason) override;
    void Print(std::string_view text) override;
    void Diagnose(std::string_view line) override;
};

}  // namespace rezirod::web
