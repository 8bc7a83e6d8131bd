// The reader of one container file: the chunk walk and, inside each chunk,
// the texture entry walk (the format is described in container/layout.h).
//
// Every chunk and every entry is checked against the bytes actually held
// before it is touched; a part that does not fit ends the walk of its chunk
// (an entry) or of the file (a chunk) with a diagnostic, and what was written
// before it stays written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "container/layout.h"
#include "container/walk_output.h"
#include "platform/byte_buffer.h"
#include "platform/file.h"

namespace rezirod {

// The path of the input file, as the command line gave it.
extern std::string InputPath;

class CZorv {
public:
    explicit CZorv(WalkOutput& output) : m_output(output) {}
    virtual ~CZorv();
    CZorv(const CZorv&) = delete;
    CZorv& operator=(const CZorv&) = delete;

    // Opens InputPath; on failure says so and returns false.
    bool Open();

    // Opens the input, walks all its chunks and closes it. True when the input
    // opened, every chunk was whole and every texture was written.
    bool Extract();

    // The chunk walk over any source of container bytes.
    bool Walk(ByteSource& source);

    // The entry walk over one chunk held whole in `chunk`, whose number is
    // `chunkIndex`. Rearranges index blocks and palettes in place. True when
    // every entry was whole and written.
    bool ExtractChunk(std::span<std::uint8_t> chunk, std::int32_t chunkIndex);

private:
    bool ExtractEntry(std::span<std::uint8_t> chunk, std::int32_t chunkIndex, std::int32_t entry,
                      const EntryPlace& place);

    std::uint64_t m_fileSize = 0;
    ByteBuffer m_chunk;      // the chunk being walked, kept for the next one
    std::string m_fileName;  // the path that was opened, as diagnostics show it
    InputFile m_file;
    WalkOutput& m_output;
    ByteBuffer m_image;  // the DDS image; the pixels are expanded straight into it
};

}  // namespace rezirod
