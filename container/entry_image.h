// The file one texture entry becomes, in the run's output form
// (container/output_form.h): the one place that chooses it.
//
// Every form converts the entry as ConvertEntry does (container/
// entry_convert.h), in place: the DDS file and the RGBA PNG hold the
// expanded pixels, the indexed PNG the arranged indices with the palette's
// colours as the expansion gives them, so that all three show the same
// pixels.
#pragma once

#include <cstdint>
#include <span>

#include "container/layout.h"
#include "container/output_form.h"
#include "dds/dds_maker.h"
#include "png/png_writer.h"

namespace rezirod {

class EntryImageMaker {
public:
    explicit EntryImageMaker(OutputForm form = OutputForm::kDds) : m_form(form) {}

    OutputForm Form() const { return m_form; }

    // Converts the entry at `place` in `chunk` and makes its file. The DDS
    // file is made in `image`; a PNG file in the maker's own memory, from
    // the pixels expanded into `image`. The file's bytes, valid until the
    // next call and while `image` is; empty when the PNG encoder's memory
    // could not be had.
    std::span<const std::uint8_t> Make(std::span<std::uint8_t> chunk, const EntryPlace& place,
                                       std::span<std::uint8_t, kDdsFileSize> image);

private:
    OutputForm m_form;
    CPngMaker m_png;  // its buffers made on first use, so only in the PNG forms
};

}  // namespace rezirod
