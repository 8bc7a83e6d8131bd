/*
 * Rearranges the entry's bytes inside the chunk, then returns a view of the finished file, which
 * lies in the caller's `image` for DDS and in the PNG maker's memory otherwise.
 */
#include "container/entry_image.h"

#include "container/entry_convert.h"

namespace rezirod {

std::span<const std::uint8_t> EntryImageMaker::Make(std::span<std::uint8_t> chunk,
                                                    const EntryPlace& place,
                                                    std::span<std::uint8_t> image) {
    switch (m_form) {
        case OutputForm::kDds: {
            // Tested before the conversion, so a short buffer leaves the chunk's bytes as they
            // were.
            if (image.size() < kDdsFileSize) return {};
            const std::span<std::uint8_t, kDdsFileSize> dds = image.first<kDdsFileSize>();
            // The pixels are expanded straight into the image, after its header.
            ConvertEntry(chunk, place, CDdsMaker::StartImage(dds));
            return dds;
        }
        case OutputForm::kPng:
            // Has to come first: the two views passed below point into the chunk itself and copy
            // nothing.
            ArrangeEntry(chunk, place);
            return m_png.MakeRgba(ArrangedIndices(chunk, place),
                                  ExpandedColours(ArrangedPalette(chunk, place)));
        case OutputForm::kIndexedPng:
            ArrangeEntry(chunk, place);
            return m_png.MakeIndexed(ArrangedIndices(chunk, place),
                                     ExpandedColours(ArrangedPalette(chunk, place)));
    }
    return {};
}

}  // namespace rezirod
