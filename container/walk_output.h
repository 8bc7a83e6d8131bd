// Where the container walk puts what it produces: the finished DDS images,
// the text the tool prints on standard output, and diagnostic lines.
//
// The tool's own implementation writes files and prints; tests and the fuzzer
// keep everything in memory.
//
// An image is stored in two steps. StageImage writes it whole under a name of
// its own (for files, a temporary beside the final name); a walk on several
// threads (container/extract_pipeline.h) calls it from several threads at
// once, for different names, so every implementation must allow that. The
// image takes its name when its StagedImage is committed, and that name is
// printed right after: both happen on one thread only, the one that called
// the walk, in walk order, as do every Print and Diagnose, while other
// threads may be inside StageImage. So at every moment the names printed are
// exactly the images stored.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace rezirod {

// One image written whole, waiting to take its name. One that goes without
// being committed is thrown away (and gives back the space it took).
class StagedImage {
public:
    virtual ~StagedImage() = default;
    // Gives the image its name; false, with the reason set, when it could not.
    virtual bool Commit(std::string& reason) = 0;
};

class WalkOutput {
public:
    virtual ~WalkOutput() = default;
    // Writes one finished DDS image for the name `name`; empty, with the
    // reason set, when it could not be written whole. Called from several
    // threads at once.
    virtual std::unique_ptr<StagedImage> StageImage(const std::string& name,
                                                    std::span<const std::uint8_t> image,
                                                    std::string& reason) = 0;
    // The same, saying on failure whether it was for want of space (a full
    // disk or quota): images staged ahead of this one may have taken it, and
    // the walk then takes them back and tries again (container/
    // extract_pipeline.h). The one the walk calls; an output that never runs
    // out of space need not override it.
    virtual std::unique_ptr<StagedImage> TryStageImage(const std::string& name,
                                                       std::span<const std::uint8_t> image,
                                                       std::string& reason, bool& noSpace) {
        noSpace = false;
        return StageImage(name, image, reason);
    }
    // Bytes for standard output, exactly as given.
    virtual void Print(std::string_view text) = 0;
    // One diagnostic line, without the tool's prefix or the line end.
    virtual void Diagnose(std::string_view line) = 0;
};

}  // namespace rezirod
