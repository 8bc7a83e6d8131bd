// The import: the way back from edited images into a container.
//
// It walks the container exactly as extraction does (ChunkWalk and
// EntryWalk, the same numbering and the same damage checks) and arranges
// every entry as extraction does (ArrangeEntry, ConvertEntry's in-place
// part), after which each image is compared with what extraction would
// expand. Where no two entries of a chunk share a byte (container/byte_range.h),
// each entry is arranged in buffers of its own (ArrangeEntryApart) and the
// chunk keeps its bytes as read; otherwise the entries are arranged in place
// in the chunk, in entry order, exactly as extraction does. A texture whose
// image is found and differs is an edit: its pixels go back to row-order
// indices against its palette (or a new one), back into PSMT8 order and CSM1
// order, into the chunk's buffer at the entry's own index block and palette.
//
// The output is written as it goes, one chunk at a time: the input's own
// bytes (the chunk's buffer itself where it kept its bytes, else the input
// read again), with only the edited entries' index blocks and palettes taken
// from their encoding. So every other byte (chunk heads, padding, entries
// not edited, anything after the last chunk) is copied unchanged, and memory
// stays at the largest chunk and a few pixel buffers, whatever the
// container's size.
//
// Nothing here prints or touches the file system: images come from an
// ImageSource, the output goes to a ByteSink, problems to a LineSink.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/layout.h"
#include "import/import_messages.h"
#include "import/import_options.h"
#include "import/indexed_image.h"
#include "import/kept_pixels.h"
#include "platform/byte_buffer.h"
#include "platform/byte_source.h"
#include "png/png_indexed.h"
#include "texture/palette.h"
#include "texture/reduce.h"

namespace rezirod {

enum class ImageFound { kNone, kPixels, kError };

// What an image source reads an image into. The caller owns it, so that an
// image needed again later can be kept by moving its buffers aside.
struct ImageBuffers {
    ByteBuffer file;    // the image file's bytes
    ByteBuffer pixels;  // its decoded pixels, when the file's own bytes are not already those
    const std::uint8_t* at = nullptr;  // after kPixels: the pixels, in one of the two
    // After kPixels: an 8-bit palette PNG's palette and indices, where
    // `indexed.given` (import/indexed_image.h reads them).
    PngIndices indexed;
    ConstPixelBuffer Pixels() const { return ConstPixelBuffer(at, kPixelBufferSize); }
    // The same pixels, to be settled in place (texture/clear_pixels.h).
    std::span<std::uint8_t, kPixelBufferSize> WritablePixels() {
        std::uint8_t* const own =
            at == pixels.data() ? pixels.data() : file.data() + (at - file.data());
        return std::span<std::uint8_t, kPixelBufferSize>(own, kPixelBufferSize);
    }
};

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // The image file `name`, read into `buffers`; on kPixels `buffers.at`
    // points at its pixels. kNone when there is no file of that name; kError
    // with `line` set to a diagnostic that names the file when it cannot be
    // read or decoded.
    virtual ImageFound Find(const std::string& name, ImageBuffers& buffers, std::string& line) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends `bytes`; false, with the reason, when they could not be written.
    virtual bool Write(std::span<const std::uint8_t> bytes, std::string& reason) = 0;
};

class LineSink {
public:
    virtual ~LineSink() = default;
    // One diagnostic line, without the program's prefix or the line end.
    virtual void Diagnose(std::string_view line) = 0;
};

// How far a walk has come, told at each texture and after each chunk: the
// textures walked so far and the container's bytes walked of all of them.
// The walk learns how many textures there are only as it goes, so the bytes
// are what measures the part still to do.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Walked(std::size_t textures, std::uint64_t bytes, std::uint64_t size) = 0;
};

struct ReencodedTexture {
    std::string name;                // the image it came from
    std::uint32_t roundedAlpha = 0;  // pixels whose alpha was rounded (new palettes only)
    bool reduced = false;            // its colours were reduced; then what it cost:
    ReduceResult reduction;
    // Taken with --replace where it would have been refused
    // (import/kept_pixels.h): the texture's visible pixels and how many of
    // them it kept; both 0 otherwise.
    KeptPixels replaced;
    // A palette edit (--palette): the entries it stored.
    bool paletteEdit = false;
    PaletteEditCounts palette;
};

// What standard output says of the texture: its reduction where its colours
// were reduced (ReducedText), its palette edit (PaletteEditText), else its
// re-encoding (ReencodedText).
std::string OutputText(const ReencodedTexture& texture);

class ContainerImport {
public:
    ContainerImport(ImageSource& images, ByteSink& output, LineSink& diagnostics,
                    ImportOptions options)
        : m_images(images), m_output(output), m_diagnostics(diagnostics), m_options(options) {}

    // Walks `input` (`inputName` is for the diagnostics; `outputName` names
    // the output in them) and writes the whole output to the sink. True when
    // the container was whole, every edited texture could be encoded and
    // every byte was written; on false what the sink received must be
    // thrown away, and every reason has been given to the LineSink.
    bool Run(ByteSource& input, const std::string& inputName, const std::string& outputName);
    // Where the walk's progress is told (nowhere unless set).
    void TellProgressTo(ProgressSink& progress) { m_progress = &progress; }

    // The textures re-encoded, in walk order (complete only after a Run that
    // returned true).
    const std::vector<ReencodedTexture>& Reencoded() const { return m_reencoded; }
    // Every texture walked, in walk order, and how many of them had an image
    // in either form (both complete only after a Run that returned true).
    const std::vector<TextureName>& Textures() const { return m_textures; }
    std::size_t ImagesFound() const { return m_imagesFound; }

private:
    struct Edit {
        EntryPlace place;
        std::int32_t entry;
        std::string name;  // the image that is the edit
        ImageForm form = ImageForm::kDds;
        bool kept = false;  // its pixels, settled, are still in m_keptImage
    };
    // Of a texture, and of a chunk as a whole (kDamaged: the walk stops).
    enum class Verdict { kUnchanged, kEdited, kFailed, kDamaged };

    // The two ways through a chunk. Where no two parts of its entries (entry
    // words, index blocks, palettes, the word that ends them) share a byte,
    // each entry is arranged in a buffer of its own and the chunk stays as it
    // was read, so that it goes to the output from memory with the edits
    // written into it; an edit is encoded as soon as it is found, from the
    // image as it was compared. Otherwise every entry is arranged in place,
    // as extraction does, and the edits are encoded once all are arranged
    // (an entry arranged later may share bytes with an edit's); the output
    // is the input read again with the edited parts taken from the chunk.
    bool PlaceApart(std::span<const std::uint8_t> chunk, std::int32_t chunkIndex);
    Verdict ImportApart(std::span<std::uint8_t> chunk, std::int32_t chunkIndex);
    Verdict ImportChunk(std::span<std::uint8_t> chunk, std::int32_t chunkIndex);
    // `indices` in row order, or in PSMT8 order when `psmt8`.
    Verdict Compare(ConstPalette palette, ConstIndexBlock indices, bool psmt8, std::int32_t chunk,
                    std::int32_t entry, Edit& edit);
    // The edits found, checked and encoded (a chunk arranged in place);
    // true when all could be.
    bool EncodeEdits(std::span<std::uint8_t> chunk, std::int32_t chunkIndex);
    // One edit of a chunk read apart, checked and encoded into the chunk.
    bool EncodeApart(std::span<std::uint8_t> chunk, std::int32_t chunkIndex, std::uint64_t endWord,
                     const Edit& edit, LineSink& lines);
    bool Keep(Verdict verdict, Edit&& edit);
    void KeepImage(Edit& edit);
    ImageBuffers& ImageOf(ImageForm form) {
        return form == ImageForm::kDds ? m_ddsImage : m_pngImage;
    }
    // The edit's image as compared: kept, or read again and settled again.
    const ImageBuffers* ImageAgain(const Edit& edit, ConstPalette palette, ConstIndexBlock indices);
    Verdict EncodeChunk(std::span<std::uint8_t> chunk, std::int32_t chunkIndex, bool ok);
    // The word that ends the chunk's entries, or kNoEndWord.
    std::uint64_t EndWord(std::span<const std::uint8_t> chunk) const;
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
    bool CopyInput(std::uint64_t to);
    bool WriteChunk(std::span<const std::uint8_t> chunk, std::uint64_t chunkOffset);
    bool Put(std::span<const std::uint8_t> bytes);
    void TellProgress(std::uint64_t bytes) const;

    ImageSource& m_images;
    ByteSink& m_output;
    LineSink& m_diagnostics;
    ImportOptions m_options;
    ProgressSink* m_progress = nullptr;

    ByteSource* m_input = nullptr;
    std::string m_inputName;
    std::string m_outputName;
    std::uint64_t m_written = 0;      // input bytes accounted for in the output so far
    bool m_writing = true;            // false after the first problem: nothing more is written
    std::uint64_t m_chunkOffset = 0;  // where the chunk being walked starts

    ByteBuffer m_chunk;
    bool m_apart = false;  // the current chunk is read apart (PlaceApart)
    // The texture's image in each form, as found and settled; an edit that
    // is read again for its encoding is read into the buffers of its form.
    ImageBuffers m_ddsImage;
    ImageBuffers m_pngImage;
    // A chunk arranged in place: the image of its first edit, kept for the
    // encoding (the buffer that holds its pixels moved here, the file's or
    // the decoded one). The others are read again, so that memory does not
    // grow with the number of edits.
    ImageBuffers m_keptImage;
    ByteBuffer m_rows;    // an entry's index block, arranged apart
    ByteBuffer m_before;  // an edited entry's indices before a match that may need reducing
    std::array<std::uint8_t, kPaletteSize> m_linear{};  // its palette, arranged apart
    ByteBuffer m_piece;                                 // input bytes on their way to the output
    // The entry words of the current chunk as the walk read them, which place
    // every entry again (PlaceEntry) at a quarter of the bytes of the places.
    std::vector<std::uint32_t> m_words;
    std::vector<EntryPlace> m_places;  // a chunk read apart: its entries
    std::vector<Edit> m_edits;         // the current chunk's edited entries
    std::vector<ReencodedTexture> m_reencoded;
    std::vector<TextureName> m_textures;
    std::size_t m_imagesFound = 0;
};

}  // namespace rezirod
