// The import's work on one chunk, which any thread may do: each texture of
// a chunk kept apart compared with its image and encoded on its own, or a
// chunk arranged in place worked through whole (import/import.h says how
// the two ways differ). The pipeline (import/import_pipeline.h) hands the
// pieces out and says what they found, in walk order, from one thread.
//
// Nothing here prints, writes the output or tells the progress: what a
// piece finds (its lines, the textures it walked, the images it found, the
// textures it re-encoded) is kept in the order a run on one thread says it,
// to be said in that order by the thread that delivers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/layout.h"
#include "container/walk_steps.h"
#include "import/import.h"
#include "platform/byte_buffer.h"
#include "texture/reduce_memory.h"

namespace rezirod {

// What a piece of work found, in order: its lines, and each texture it
// walked, with whether an image of it was found.
class WorkEvents final : public LineSink {
public:
    struct Event {
        enum class Kind { kLine, kTexture, kFound };
        Kind kind = Kind::kLine;
        std::string line;     // kLine
        TextureName texture;  // kTexture
    };
    void Diagnose(std::string_view line) override {
        m_events.push_back({Event::Kind::kLine, std::string(line), {}});
    }
    // The walk came to `texture`.
    void Texture(TextureName texture) { m_events.push_back({Event::Kind::kTexture, {}, texture}); }
    // An image of the last texture was found, in either form.
    void Found() { m_events.push_back({Event::Kind::kFound, {}, {}}); }
    const std::vector<Event>& Events() const { return m_events; }

private:
    std::vector<Event> m_events;
};

// Of a texture, and of a chunk as a whole (kDamaged: the walk stops).
enum class Verdict { kUnchanged, kEdited, kFailed, kDamaged };

struct Edit {
    EntryPlace place;
    std::int32_t entry;
    std::string name;  // the image that is the edit
    ImageForm form = ImageForm::kDds;
    bool kept = false;  // its pixels, settled, are still in the work's kept image
};

// What one piece of work gave: for a texture of a chunk kept apart, or for
// a chunk arranged in place.
struct WorkOutcome {
    WorkEvents compared;  // said first, in walk order
    WorkEvents encoded;   // a chunk kept apart: said once all its comparisons have spoken
    std::vector<ReencodedTexture> reencoded;
    Verdict verdict = Verdict::kUnchanged;
};

// A chunk between its reading and its writing. The walker reads it and,
// for a chunk kept apart, places its entries; each piece of work then
// touches only its own outcome and, in the buffer, only its own entry's
// index block and palette (which no other entry's parts share), until the
// chunk is delivered.
struct ChunkWork {
    ChunkPlace place;
    ByteBuffer buffer;          // the chunk, whole
    std::uint64_t counted = 0;  // what the chunk buffers counted for it
    bool apart = false;
    std::vector<std::uint32_t> words;  // the entry words, as the walk read them
    std::vector<EntryPlace> places;    // apart: the entries
    std::uint64_t endWord = 0;         // apart: the word that ends the entries, or kNoEndWord
    std::vector<Edit> edits;           // in place: the edited entries, for the output
    // Apart: one for each entry; in place: one for the chunk.
    std::vector<WorkOutcome> outcomes;

    std::span<std::uint8_t> Bytes() { return buffer.span(); }
    // The chunk's verdict, from those of its pieces.
    Verdict Judged() const;
};

// Where no word ends a chunk's entries: the last entry ran up to the chunk's
// end.
inline constexpr std::uint64_t kNoEndWord = ~std::uint64_t{0};

// Whether no two parts of the chunk's entries share a byte, when each entry
// may be arranged apart; then `places` holds them and `words` their words.
bool PlaceApart(std::span<const std::uint8_t> chunk, std::int32_t chunkIndex,
                std::vector<EntryPlace>& places, std::vector<std::uint32_t>& words);
// The word that ends the entries of `words`, or kNoEndWord.
std::uint64_t EndWord(std::span<const std::uint32_t> words, std::uint64_t chunkSize);

// One thread's buffers and the work done with them.
class ImportWork {
public:
    ImportWork(ImageSource& images, const ImportOptions& options)
        : m_images(images), m_options(options) {}
    // Its buffers, had before its first piece; false when they cannot be.
    bool Ready();
    // Threads that would otherwise be idle, for the pieces of its
    // reductions (texture/reduce_pieces.h); none by default.
    void LendPieces(PieceRunner* pieces) { m_pieces = pieces; }

    // The texture `entry` of a chunk kept apart: compared, and encoded into
    // the chunk when edited.
    void RunEntry(ChunkWork& chunk, std::size_t entry);
    // A chunk arranged in place, every entry in order, then its edits.
    void RunChunk(ChunkWork& chunk);

private:
    // `indices` in row order, or in PSMT8 order when `psmt8`.
    Verdict Compare(ConstPalette palette, ConstIndexBlock indices, bool psmt8, std::int32_t chunk,
                    std::int32_t entry, Edit& edit);
    // The edits found, checked and encoded (a chunk arranged in place);
    // true when all could be.
    bool EncodeEdits(std::span<std::uint8_t> chunk, std::int32_t chunkIndex);
    // One edit of a chunk read apart, checked and encoded into the chunk.
    bool EncodeApart(std::span<std::uint8_t> chunk, std::int32_t chunkIndex, std::uint64_t endWord,
                     const Edit& edit, LineSink& lines);
    void KeepImage(Edit& edit);
    ImageBuffers& ImageOf(ImageForm form) {
        return form == ImageForm::kDds ? m_ddsImage : m_pngImage;
    }
    // The edit's image as compared: kept, or read again and settled again.
    const ImageBuffers* ImageAgain(const Edit& edit, ConstPalette palette, ConstIndexBlock indices);
    bool CheckTarget(const Edit& edit, std::int32_t chunkIndex, std::uint64_t endWord,
                     LineSink& lines);
    // `image`'s pixels, settled against the texture, into `indices` and `palette`.
    bool Encode(RowIndices indices, Palette palette, const Edit& edit, const ImageBuffers& image,
                LineSink& lines);
    // The same for an image read by its indices (import/indexed_image.h).
    bool EncodeIndexed(RowIndices indices, Palette palette, const Edit& edit,
                       const PngIndices& image, IndexedReading reading, LineSink& lines);
    bool Reduce(ConstPixelBuffer pixels, Palette palette, RowIndices indices, ReducePolicy policy,
                const Edit& edit, ReencodedTexture& texture, LineSink& lines);
    // Hands what the piece found to `outcome`, leaving the work empty.
    void GiveTo(WorkOutcome& outcome);

    ImageSource& m_images;
    const ImportOptions m_options;
    PieceRunner* m_pieces = nullptr;

    // The piece being worked on: its chunk, what it says, what it re-encoded.
    ChunkWork* m_work = nullptr;
    WorkEvents m_diagnostics;
    std::vector<ReencodedTexture> m_reencoded;

    // The texture's image in each form, as found and settled; an edit that
    // is read again for its encoding is read into the buffers of its form.
    ImageBuffers m_ddsImage;
    ImageBuffers m_pngImage;
    // A chunk arranged in place: the image of its first edit, kept for the
    // encoding (the buffer that holds its pixels moved here, the file's or
    // the decoded one). The others are read again, so that memory does not
    // grow with the number of edits.
    ImageBuffers m_keptImage;
    ReduceMemory m_reduceMemory;  // with reductions asked for, kept from one to the next
    ByteBuffer m_rows;            // an entry's index block, arranged apart
    ByteBuffer m_before;          // an edited entry's indices before a match that may need reducing
    std::array<std::uint8_t, kPaletteSize> m_linear{};  // its palette, arranged apart
};

}  // namespace rezirod
