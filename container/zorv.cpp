#include "container/zorv.h"

#include "container/entry_convert.h"
#include "container/layout.h"
#include "container/messages.h"
#include "container/walk_steps.h"
#include "dds/dds_maker.h"
#include "platform/text.h"

namespace rezirod {

std::string InputPath;

CZorv::~CZorv() = default;

bool CZorv::Open() {
    m_chunk.Release();
    m_fileName.clear();
    std::string reason;
    // The path is shown in the console's bytes (on Windows the ANSI code
    // page, while the path itself is UTF-8).
    const std::string shown = ConsoleBytes(InputPath);
    if (!m_file.Open(InputPath.c_str(), reason)) {
        m_output.Print(OpenFailureText(shown));
        m_output.Diagnose(CannotOpenLine(shown, reason));
        return false;
    }
    m_fileName = shown;
    m_fileSize = m_file.Size();
    return true;
}

bool CZorv::Extract() {
    if (!Open()) return false;
    const bool whole = Walk(m_file);
    m_chunk.Release();
    m_file.Close();
    return whole;
}

bool CZorv::Walk(ByteSource& source) {
    ChunkWalk walk(source, m_fileName);
    bool whole = true;
    std::string line;
    for (;;) {
        switch (walk.Next(m_chunk, line)) {
            case ChunkWalk::Step::kEnd:
                return whole;
            case ChunkWalk::Step::kDamaged:
                m_output.Diagnose(line);
                return false;
            case ChunkWalk::Step::kSkipped:
                m_output.Diagnose(line);
                whole = false;
                break;
            case ChunkWalk::Step::kChunk:
                whole = ExtractChunk(m_chunk.span(), walk.Index()) && whole;
                break;
        }
    }
}

bool CZorv::ExtractChunk(std::span<std::uint8_t> chunk, std::int32_t chunkIndex) {
    EntryWalk walk(chunk, chunkIndex);
    bool whole = true;
    EntryPlace place{};
    std::string line;
    for (;;) {
        switch (walk.Next(place, line)) {
            case EntryWalk::Step::kEnd:
                return whole;
            case EntryWalk::Step::kDamaged:
                m_output.Diagnose(line);
                return false;
            case EntryWalk::Step::kEntry:
                whole = ExtractEntry(chunk, chunkIndex, walk.Index(), place) && whole;
                break;
        }
    }
}

bool CZorv::ExtractEntry(std::span<std::uint8_t> chunk, std::int32_t chunkIndex, std::int32_t entry,
                         const EntryPlace& place) {
    if (!m_image.Reserve(kDdsFileSize)) {
        m_output.Diagnose(EntryNoMemoryLine(chunkIndex, entry));
        return false;
    }
    // The pixels are expanded straight into the image, after its header.
    const std::span<std::uint8_t, kDdsFileSize> image(m_image.data(), kDdsFileSize);
    ConvertEntry(chunk, place, CDdsMaker::StartImage(image));

    const std::string name = OutputFileName(chunkIndex, entry);
    std::string reason;
    if (!m_output.StoreImage(name, image, reason)) {
        m_output.Diagnose(CannotWriteLine(name, reason));
        return false;
    }
    m_output.Print(WrittenText(name));
    return true;
}

}  // namespace rezirod
