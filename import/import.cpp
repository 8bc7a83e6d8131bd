#include "import/import.h"

#include <algorithm>
#include <cstring>

#include "container/byte_range.h"
#include "container/entry_convert.h"
#include "container/messages.h"
#include "container/walk_steps.h"
#include "import/import_work.h"
#include "texture/clear_pixels.h"
#include "texture/geometry.h"
#include "texture/unswizzle.h"

namespace rezirod {

std::string OutputText(const ReencodedTexture& texture) {
    const ReduceResult& r = texture.reduction;
    const KeptPixels& k = texture.replaced;
    const std::string note = ReplacedNote(k.visible - k.kept, k.visible);
    if (texture.paletteEdit)
        return PaletteEditText(texture.name, texture.palette.changed, texture.palette.rounded,
                               note);
    return texture.reduced
               ? ReducedText(texture.name, r.changed, r.unedited, ReducedPsnr(r.error), note)
               : ReencodedText(texture.name, texture.roundedAlpha, note);
}

namespace {

bool SamePixels(const ImageBuffers& a, const ImageBuffers& b) {
    return std::memcmp(a.at, b.at, kPixelBufferSize) == 0;
}

}  // namespace

Verdict ChunkWork::Judged() const {
    Verdict verdict = Verdict::kUnchanged;
    for (const WorkOutcome& o : outcomes) {
        if (o.verdict == Verdict::kDamaged) return Verdict::kDamaged;
        if (o.verdict == Verdict::kFailed) verdict = Verdict::kFailed;
        if (o.verdict == Verdict::kEdited && verdict == Verdict::kUnchanged)
            verdict = Verdict::kEdited;
    }
    return verdict;
}

bool ImportWork::Ready() {
    // A reduction's working memory is only a speed-up here: without it, the
    // reduction allocates its own.
    if (m_options.reduce != ReduceChoice::kOff) (void)m_reduceMemory.Ready();
    // (A pixel buffer's pages are touched only by an image decoded into it.)
    return m_ddsImage.pixels.Reserve(kPixelBufferSize) &&
           m_pngImage.pixels.Reserve(kPixelBufferSize) && m_rows.Reserve(kIndexBlockSize);
}

void ImportWork::GiveTo(WorkOutcome& outcome) {
    outcome.compared = std::move(m_diagnostics);
    m_diagnostics = WorkEvents();
    outcome.reencoded = std::move(m_reencoded);
    m_reencoded.clear();
}

bool PlaceApart(std::span<const std::uint8_t> chunk, std::int32_t chunkIndex,
                std::vector<EntryPlace>& places, std::vector<std::uint32_t>& words) {
    places.clear();
    words.clear();
    EntriesApart parts;
    EntryWalk walk(chunk, chunkIndex);
    EntryPlace place{};
    std::string line;
    for (;;) {
        switch (walk.Next(place, line)) {
            case EntryWalk::Step::kEnd:
                break;
            case EntryWalk::Step::kDamaged:
                return false;  // reported by the walk in place
            case EntryWalk::Step::kEntry:
                // Arranged apart, a palette is taken as it lies in the chunk:
                // one inside its own entry's index block is arranged in place.
                if (!parts.AddWord(place.word) ||
                    ShareBytes(IndexBlockBytes(place), PaletteBytes(place)) ||
                    !parts.AddParts(place))
                    return false;
                places.push_back(place);
                continue;
        }
        break;
    }
    const std::uint64_t next = places.empty() ? 0 : places.back().next;
    if (EntryWordAt(next) + kEntryWordSize <= chunk.size() && !parts.AddWord(EntryWordAt(next)))
        return false;
    for (const EntryPlace& p : places) words.push_back(ReadLe32(chunk.data() + p.word));
    return true;
}

void ImportWork::RunChunk(ChunkWork& work) {
    m_work = &work;
    work.words.clear();
    work.edits.clear();
    work.outcomes.assign(1, WorkOutcome());
    WorkOutcome& outcome = work.outcomes.front();
    const std::span<std::uint8_t> chunk = work.Bytes();
    const std::int32_t chunkIndex = work.place.index;
    EntryWalk walk(chunk, chunkIndex);
    EntryPlace place{};
    std::string line;
    bool ok = true;
    for (bool more = true; more;) {
        switch (walk.Next(place, line)) {
            case EntryWalk::Step::kEnd:
                more = false;
                break;
            case EntryWalk::Step::kDamaged:
                m_diagnostics.Diagnose(line);
                GiveTo(outcome);
                outcome.verdict = Verdict::kDamaged;
                return;
            case EntryWalk::Step::kEntry: {
                work.words.push_back(ReadLe32(chunk.data() + place.word));
                // As extraction converts it, short of the pixels: an image is
                // compared with the texels and the palette directly.
                ArrangeEntry(chunk, place);
                Edit edit{place, walk.Index(), {}};
                const Verdict verdict =
                    Compare(ArrangedPalette(chunk, place), ArrangedIndices(chunk, place), false,
                            chunkIndex, walk.Index(), edit);
                // The chunk's first edit keeps its image for the encoding:
                // that costs one buffer and no copy. Any other is read again.
                if (verdict == Verdict::kEdited && work.edits.empty()) KeepImage(edit);
                if (verdict == Verdict::kEdited) work.edits.push_back(std::move(edit));
                ok = (verdict == Verdict::kUnchanged || verdict == Verdict::kEdited) && ok;
                break;
            }
        }
    }
    // The edits are encoded once every entry is arranged: an entry arranged
    // later may share bytes with an edit's.
    if (!EncodeEdits(chunk, chunkIndex)) ok = false;
    GiveTo(outcome);
    outcome.verdict = !ok                  ? Verdict::kFailed
                      : work.edits.empty() ? Verdict::kUnchanged
                                           : Verdict::kEdited;
}

void ImportWork::RunEntry(ChunkWork& work, std::size_t j) {
    m_work = &work;
    WorkOutcome& outcome = work.outcomes[j];
    const std::span<std::uint8_t> chunk = work.Bytes();
    const std::int32_t chunkIndex = work.place.index;
    const EntryPlace& place = work.places[j];
    // No entry's parts are any other's, so arranging each apart gives the
    // texels and colours that arranging them all in place would, and an
    // edit encoded into the chunk changes no byte that another entry is read
    // from: each edit is encoded from its image as compared, which is then
    // neither kept nor read again. Each edit is encoded even after a
    // problem, so that one run reports them all; what the encodings say
    // comes after what the comparisons of the whole chunk say, as in a chunk
    // arranged in place (WorkOutcome::encoded).
    const Palette linear(m_linear);
    // The palette is arranged apart; the index block is compared as it
    // lies, a group of rows at a time.
    ArrangePaletteApart(chunk, place, linear);
    const std::int32_t entry = static_cast<std::int32_t>(j);  // entries count from 0
    Edit edit{place, entry, {}};
    Verdict verdict =
        Compare(linear, ConstIndexBlock(chunk.data() + place.indexBlock, kIndexBlockSize), true,
                chunkIndex, entry, edit);
    if (verdict == Verdict::kEdited &&
        !EncodeApart(chunk, chunkIndex, work.endWord, edit, outcome.encoded))
        verdict = Verdict::kFailed;
    GiveTo(outcome);
    outcome.verdict = verdict;
}

bool ImportWork::EncodeApart(std::span<std::uint8_t> chunk, std::int32_t chunkIndex,
                             std::uint64_t endWord, const Edit& edit, LineSink& lines) {
    if (!CheckTarget(edit, chunkIndex, endWord, lines)) return false;
    const RowIndices rows(m_rows.data(), kIndexBlockSize);
    const Palette linear(m_linear);
    ArrangeEntryApart(chunk, edit.place, rows, linear);
    if (!Encode(rows, linear, edit, ImageOf(edit.form), lines)) return false;
    std::memcpy(chunk.data() + edit.place.indexBlock, rows.data(), kIndexBlockSize);
    std::memcpy(chunk.data() + edit.place.palette, linear.data(), kPaletteSize);
    return true;
}

bool ImportWork::EncodeEdits(std::span<std::uint8_t> chunk, std::int32_t chunkIndex) {
    const std::uint64_t endWord =
        m_work->edits.empty() ? kNoEndWord : EndWord(m_work->words, chunk.size());
    bool ok = true;
    for (const Edit& edit : m_work->edits) {
        if (!CheckTarget(edit, chunkIndex, endWord, m_diagnostics)) {
            ok = false;
            continue;
        }
        // After ArrangeEntry the entry's parts hold row-order indices and the
        // palette in linear order, and no other entry's conversion touched
        // them. Encoded even after a problem, so that one run reports them all.
        const RowIndices indices(chunk.data() + edit.place.indexBlock, kIndexBlockSize);
        const Palette palette(chunk.data() + edit.place.palette, kPaletteSize);
        const ImageBuffers* image = ImageAgain(edit, palette, indices);
        if (image == nullptr || !Encode(indices, palette, edit, *image, m_diagnostics)) ok = false;
    }
    return ok;
}

std::uint64_t EndWord(std::span<const std::uint32_t> words, std::uint64_t chunkSize) {
    // The word that ended the entries, when there was room for one, is read
    // by every extraction: an edit must not change it either.
    std::uint64_t next = 0;
    for (const std::uint32_t word : words) next = PlaceEntry(next, word).next;
    return EntryWordAt(next) + kEntryWordSize <= chunkSize ? EntryWordAt(next) : kNoEndWord;
}

void ImportWork::KeepImage(Edit& edit) {
    ImageBuffers& image = ImageOf(edit.form);
    if (image.at == image.pixels.data()) {
        std::swap(m_keptImage.pixels, image.pixels);
        m_keptImage.at = m_keptImage.pixels.data();
    } else {
        // The pixels lie in the file's own bytes, which move with it.
        std::swap(m_keptImage.file, image.file);
        m_keptImage.at = image.at;
    }
    std::swap(m_keptImage.indexed, image.indexed);
    edit.kept = true;
}

const ImageBuffers* ImportWork::ImageAgain(const Edit& edit, ConstPalette palette,
                                           ConstIndexBlock indices) {
    if (edit.kept) return &m_keptImage;
    ImageBuffers& image = ImageOf(edit.form);
    std::string line;
    switch (m_images.Find(edit.name, image, line)) {
        case ImageFound::kError:
            m_diagnostics.Diagnose(line);
            return nullptr;
        case ImageFound::kNone:
            m_diagnostics.Diagnose(ImageVanishedLine(edit.name));
            return nullptr;
        case ImageFound::kPixels:
            break;
    }
    // Settled again, as Compare settled it before it was read again.
    SettleClearPixels(palette, indices, false, image.WritablePixels());
    return &image;
}

Verdict ImportWork::Compare(ConstPalette palette, ConstIndexBlock indices, bool psmt8,
                            std::int32_t chunk, std::int32_t entry, Edit& edit) {
    m_diagnostics.Texture(TextureName{chunk, entry});
    const std::string ddsName = OutputFileName(chunk, entry, OutputForm::kDds);
    const std::string pngName = OutputFileName(chunk, entry, OutputForm::kPng);
    std::string line;
    const ImageFound dds = m_images.Find(ddsName, m_ddsImage, line);
    if (dds == ImageFound::kError) {
        m_diagnostics.Diagnose(line);
        return Verdict::kFailed;
    }
    const ImageFound png = m_images.Find(pngName, m_pngImage, line);
    if (png == ImageFound::kError) {
        m_diagnostics.Diagnose(line);
        return Verdict::kFailed;
    }
    if (dds == ImageFound::kPixels || png == ImageFound::kPixels) m_diagnostics.Found();
    // An image equal to the extraction is no edit, so of two forms of one
    // texture the one left as it was gives way to the other.
    // A pixel of alpha 0 is clear whatever its RGB: an image that differs
    // from the extraction only there is settled to it and is no edit.
    const auto extracted = [&](ImageBuffers& image) {
        const auto same = [&] {
            return psmt8 ? SwizzledPixelsMatch(palette, indices, image.Pixels())
                         : PixelsMatch(palette, indices, image.Pixels());
        };
        if (same()) return true;
        return SettleClearPixels(palette, indices, psmt8, image.WritablePixels()) && same();
    };
    // An 8-bit palette image may be read by its indices instead
    // (import/indexed_image.h), and is then compared by them.
    const IndexedReading pngReading =
        png == ImageFound::kPixels
            ? ReadIndexed(m_pngImage.indexed, palette, m_options.paletteEdits).reading
            : IndexedReading::kPixels;
    const bool pngByIndex = pngReading != IndexedReading::kPixels;
    const bool ddsEdited = dds == ImageFound::kPixels && !extracted(m_ddsImage);
    const bool pngEdited = png == ImageFound::kPixels &&
                           (pngByIndex ? IndexedEdit(m_pngImage.indexed, pngReading, indices, psmt8)
                                       : !extracted(m_pngImage));
    if (!ddsEdited && !pngEdited) return Verdict::kUnchanged;
    if (ddsEdited && pngEdited && !SamePixels(m_ddsImage, m_pngImage)) {
        m_diagnostics.Diagnose(BothFormsDifferLine(ddsName, pngName));
        return Verdict::kFailed;
    }
    // Of two forms alike, the one read by its indices says more.
    edit.form = ddsEdited && !(pngEdited && pngByIndex) ? ImageForm::kDds : ImageForm::kPng;
    edit.name = edit.form == ImageForm::kDds ? ddsName : pngName;
    return Verdict::kEdited;
}

bool ImportWork::CheckTarget(const Edit& edit, std::int32_t chunkIndex, std::uint64_t endWord,
                             LineSink& lines) {
    const EntryPlace& target = edit.place;
    const std::array<PartRange, 2> parts = RearrangedParts(target);
    if (ShareBytes(parts[0].bytes, parts[1].bytes)) {
        lines.Diagnose(PaletteInsideIndexBlockLine(edit.name, chunkIndex, edit.entry));
        return false;
    }
    const auto refuse = [&](EntryPart part, std::int32_t other, EntryPart otherPart) {
        lines.Diagnose(OverlapLine(edit.name, chunkIndex, edit.entry, part, other, otherPart));
        return false;
    };
    for (const PartRange& part : parts) {
        std::uint64_t c = 0;
        for (std::size_t j = 0; j < m_work->words.size(); ++j) {
            const EntryPlace o = PlaceEntry(c, m_work->words[j]);
            c = o.next;
            const std::int32_t other = static_cast<std::int32_t>(j);  // entries count from 0
            if (other == edit.entry) continue;
            for (const PartRange& otherPart : EntryPartRanges(o))
                if (ShareBytes(part.bytes, otherPart.bytes))
                    return refuse(part.part, other, otherPart.part);
        }
        if (endWord != kNoEndWord && ShareBytes(part.bytes, WordBytes(endWord)))
            return refuse(part.part, -1, EntryPart::kWord);
    }
    return true;
}

bool ImportWork::Encode(RowIndices indices, Palette palette, const Edit& edit,
                        const ImageBuffers& image, LineSink& lines) {
    const IndexedVerdict indexed = ReadIndexed(image.indexed, palette, m_options.paletteEdits);
    if (indexed.reading != IndexedReading::kPixels)
        return EncodeIndexed(indices, palette, edit, image.indexed, indexed.reading, lines);
    // A refusal of an image that --palette would take says so.
    const std::string hint = PaletteEditHint(indexed.editable);
    const ConstPixelBuffer pixels = image.Pixels();
    ReencodedTexture texture;
    texture.name = edit.name;
    // Judged on the image as compared, before any palette or reduction
    // touches the indices, so that every way of encoding is held to it.
    const KeptPixels kept = CountKeptPixels(palette, indices, pixels);
    if (ForeignImage(kept)) {
        if (!m_options.replace) {
            lines.Diagnose(ForeignImageLine(edit.name, kept.kept, kept.visible) + hint);
            return false;
        }
        texture.replaced = kept;
    }
    const bool reduce = m_options.reduce != ReduceChoice::kOff;
    if (m_options.newPalette) {
        PaletteBuildResult result;
        switch (BuildPalette(pixels, palette, indices, result)) {
            case PaletteBuild::kOk:
                break;
            case PaletteBuild::kTooManyColours:
                // Nothing was written: the texture is as it was.
                if (reduce) {
                    if (!Reduce(pixels, palette, indices, ReducePolicy::kRepaint, edit, texture,
                                lines))
                        return false;
                    break;
                }
                lines.Diagnose(TooManyColoursLine(edit.name, result.colours) + hint);
                return false;
            case PaletteBuild::kNoMemory:
                lines.Diagnose(ImageNoMemoryLine(edit.name));
                return false;
        }
        texture.roundedAlpha = result.rounded;
    } else {
        // The match rewrites indices as it goes; a reduction needs them as
        // they were.
        if (reduce) {
            if (!m_before.Reserve(kIndexBlockSize)) {
                lines.Diagnose(ImageNoMemoryLine(edit.name));
                return false;
            }
            std::memcpy(m_before.data(), indices.data(), kIndexBlockSize);
        }
        PixelMiss miss;
        if (!MatchPixels(palette, pixels, indices, miss)) {
            if (!reduce) {
                lines.Diagnose(
                    OutsidePaletteLine(edit.name, miss.count, miss.x, miss.y, miss.pixel) + hint);
                return false;
            }
            std::memcpy(indices.data(), m_before.data(), kIndexBlockSize);
            const ReducePolicy policy = m_options.reduce == ReduceChoice::kEdits
                                            ? ReducePolicy::kEdits
                                            : ReducePolicy::kImage;
            if (!Reduce(pixels, palette, indices, policy, edit, texture, lines)) return false;
        }
    }
    Swizzle8(indices);
    ReorderClut(palette);  // the CSM1 exchange is its own inverse
    m_reencoded.push_back(std::move(texture));
    return true;
}

bool ImportWork::EncodeIndexed(RowIndices indices, Palette palette, const Edit& edit,
                               const PngIndices& image, IndexedReading reading, LineSink& lines) {
    if (reading == IndexedReading::kVisibleZero) {
        const std::uint8_t* zero = image.palette.colours.data();
        lines.Diagnose(VisibleEntryZeroLine(edit.name, {zero[0], zero[1], zero[2], zero[3]}));
        return false;
    }
    ReencodedTexture texture;
    texture.name = edit.name;
    const ConstIndexBlock imageIndices(image.indices.data(), kIndexBlockSize);
    const KeptPixels kept = CountKeptIndices(palette, indices, imageIndices);
    if (ForeignImage(kept)) {
        if (!m_options.replace) {
            lines.Diagnose(ForeignImageLine(edit.name, kept.kept, kept.visible));
            return false;
        }
        texture.replaced = kept;
    }
    texture.paletteEdit = reading == IndexedReading::kPaletteEdit;
    texture.palette = TakeIndexed(image, reading, indices, palette);
    Swizzle8(indices);
    ReorderClut(palette);
    m_reencoded.push_back(std::move(texture));
    return true;
}

bool ImportWork::Reduce(ConstPixelBuffer pixels, Palette palette, RowIndices indices,
                        ReducePolicy policy, const Edit& edit, ReencodedTexture& texture,
                        LineSink& lines) {
    const ReduceOptions options{policy, m_options.dither, false, m_pieces,
                                m_reduceMemory.empty() ? nullptr : &m_reduceMemory};
    if (ReduceImage(pixels, palette, indices, options, texture.reduction) != Reduction::kOk) {
        lines.Diagnose(ImageNoMemoryLine(edit.name));
        return false;
    }
    texture.reduced = true;
    return true;
}

}  // namespace rezirod
