// The texts of the container walk: the names of the files it writes, what it
// prints on standard output, and every diagnostic line it can give.
#pragma once

#include <cstdint>
#include <string>

#include "container/output_form.h"

namespace rezirod {

// How every name of a texture's file begins, for the importer that reads
// the names back as well.
inline constexpr const char* kOutputNamePrefix = "zorv_img_";

// "zorv_img_<chunk>_<entry>.dds", or ".png" for the PNG forms: the one rule
// of the names, which extraction writes and the importer looks for.
std::string OutputFileName(std::int32_t chunk, std::int32_t entry,
                           OutputForm form = OutputForm::kDds);

// Standard output when the input cannot be opened: the path followed by
// "cannot be opened" in Japanese, in Shift_JIS.
std::string OpenFailureText(const std::string& path);

// Standard output for a file written.
std::string WrittenText(const std::string& name);

std::string CannotOpenLine(const std::string& path, const std::string& reason);
std::string HeadPastEndLine(std::int32_t chunk, std::uint64_t offset, std::uint64_t left);
std::string ChunkPastEndLine(std::int32_t chunk, std::uint64_t offset, std::uint64_t length,
                             std::uint64_t left);
std::string ChunkReadFailedLine(std::int32_t chunk, std::uint64_t offset, const std::string& path,
                                const std::string& reason);
std::string ChunkEndedEarlyLine(std::int32_t chunk, std::uint64_t offset);
std::string ChunkNoMemoryLine(std::int32_t chunk, std::uint64_t offset, std::uint64_t length);
std::string TooManyChunksLine(std::uint64_t offset);
std::string EntryPastChunkLine(std::int32_t chunk, std::int32_t entry, const char* part,
                               std::uint64_t at, std::uint64_t chunkLength);
std::string EntryNoMemoryLine(std::int32_t chunk, std::int32_t entry);
std::string CannotWriteLine(const std::string& name, const std::string& reason);
// Either program's line when a closed standard stream cannot be opened on
// the null device (`reason`: the device and the system's reason).
std::string StreamsClosedLine(const std::string& reason);

}  // namespace rezirod
