// Where the container walk puts what it produces: the finished DDS images,
// the text the tool prints on standard output, and diagnostic lines.
//
// The tool's own implementation writes files and prints; tests and the fuzzer
// keep everything in memory.
//
// A walk on several threads (container/extract_pipeline.h) calls StoreImage
// from several threads at once, for different names, so every implementation
// must allow that. Print and Diagnose come from one thread only, the one
// that called the walk, in walk order, while other threads may be inside
// StoreImage.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rezirod {

class WalkOutput {
public:
    virtual ~WalkOutput() = default;
    // Stores one finished DDS image as the file `name`; false, with the reason
    // set, when it could not be stored whole. Called from several threads at once.
    virtual bool StoreImage(const std::string& name, std::span<const std::uint8_t> image,
                            std::string& reason) = 0;
    // Bytes for standard output, exactly as given.
    virtual void Print(std::string_view text) = 0;
    // One diagnostic line, without the tool's prefix or the line end.
    virtual void Diagnose(std::string_view line) = 0;
};

}  // namespace rezirod
