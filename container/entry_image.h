// The file one texture entry becomes, in the run's output form
// (container/output_form.h): the one place that chooses it.
//
// Every form arranges the entry in place as ConvertEntry does (container/
// entry_convert.h): the DDS file holds the expanded pixels, both PNG files
// are made from the arranged indices and the palette's colours as the
// expansion gives them (ExpandedColours), so that all three show the same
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
    // file is made in `image`, kDdsFileSize bytes; a PNG file in the maker's
    // own memory, and `image` is not used (it may be empty). The file's
    // bytes, valid until the next call and while `image` is; empty when the
    // PNG encoder's memory could not be had.
    std::span<const std::uint8_t> Make(std::span<std::uint8_t> chunk, const EntryPlace& place,
                                       std::span<std::uint8_t> image);

    // Makes the PNG encoder's memory in the PNG forms (there is none in the
    // DDS form); false when it cannot be had. Make makes it too.
    bool Ready() { return m_form == OutputForm::kDds || m_png.Ready(); }
    // Faults in the pages of that memory.
    void Touch() {
        if (m_form != OutputForm::kDds) m_png.Touch();
    }

private:
    OutputForm m_form;
    CPngMaker m_png;  // its buffers made on first use, so only in the PNG forms
};

}  // namespace rezirod
