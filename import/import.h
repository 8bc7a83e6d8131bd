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
// stays at the largest chunk and a few pixel buffers a thread, whatever the
// container's size.
//
// The textures are compared and encoded on one thread or several
// (RunOnThreads; import/import_pipeline.h), with the same output, lines and
// progress whatever the count.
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
    // read or decoded. Called from several threads at once when the import
    // runs on more than one (ContainerImport::RunOnThreads), each with
    // buffers of its own.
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

class ImportPipeline;
class WorkEvents;
struct ChunkWork;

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
    // How many threads Run works on, the calling one included (1 unless
    // set; import/import_pipeline.h). Whatever the count, the output, every
    // line and all that the progress is told are those of one thread. With
    // more than one, the ImageSource is asked from several threads at once;
    // the sinks are called from the thread that calls Run alone.
    void RunOnThreads(unsigned threads) { m_threads = threads < 1 ? 1 : threads; }

    // The textures re-encoded, in walk order (complete only after a Run that
    // returned true).
    const std::vector<ReencodedTexture>& Reencoded() const { return m_reencoded; }
    // Every texture walked, in walk order, and how many of them had an image
    // in either form (both complete only after a Run that returned true).
    const std::vector<TextureName>& Textures() const { return m_textures; }
    std::size_t ImagesFound() const { return m_imagesFound; }

private:
    // The delivery of what the pipeline's pieces found, in walk order, on the
    // thread that calls Run.
    friend class ImportPipeline;
    // Says what the chunk's pieces found and writes the chunk (`ok` false
    // when the run must fail); false when the walk must end there.
    bool DeliverChunk(ChunkWork& chunk, bool& ok);
    // A piece's events: its lines, and the textures it walked.
    void Say(const WorkEvents& events, std::uint64_t chunkOffset);
    // The walk's own diagnostic, which ends it.
    void DeliverEnd(const std::string& line) { m_diagnostics.Diagnose(line); }
    // The walk reached the container's end: the rest goes to the output.
    bool DeliverLast() { return CopyInput(m_input->Size()); }
    bool Writing() const { return m_writing; }

    bool WriteChunk(ChunkWork& chunk);
    bool CopyInput(std::uint64_t to);
    bool Put(std::span<const std::uint8_t> bytes);
    void TellProgress(std::uint64_t bytes) const;

    ImageSource& m_images;
    ByteSink& m_output;
    LineSink& m_diagnostics;
    ImportOptions m_options;
    ProgressSink* m_progress = nullptr;
    unsigned m_threads = 1;

    ByteSource* m_input = nullptr;
    std::string m_inputName;
    std::string m_outputName;
    std::uint64_t m_written = 0;  // input bytes accounted for in the output so far
    bool m_writing = true;        // false after the first problem: nothing more is written
    ByteBuffer m_piece;           // input bytes on their way to the output
    std::vector<ReencodedTexture> m_reencoded;
    std::vector<TextureName> m_textures;
    std::size_t m_imagesFound = 0;
};

}  // namespace rezirod
