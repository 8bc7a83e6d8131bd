// The reader of one container file: the chunk walk and, inside each chunk,
// the texture entry walk (the format is described in container/layout.h).
//
// Every chunk and every entry is checked against the bytes actually held
// before it is touched; a part that does not fit ends the walk of its chunk
// (an entry) or of the file (a chunk) with a diagnostic, and what was written
// before it stays written.
#pragma once

#include <string>

#include "container/output_form.h"
#include "container/walk_output.h"
#include "platform/file.h"

namespace rezirod {

class CZorv {
public:
    // `threads` is how many threads the walk runs on, the calling one
    // included (container/extract_pipeline.h); with one, everything happens
    // on the calling thread, in walk order.
    // `form` is what every texture is written as (container/output_form.h).
    explicit CZorv(WalkOutput& output, unsigned threads = 1, OutputForm form = OutputForm::kDds)
        : m_output(output), m_threads(threads), m_form(form) {}
    CZorv(const CZorv&) = delete;
    CZorv& operator=(const CZorv&) = delete;

    // Opens the input file at `path`, as the command line gave it; on
    // failure says so and returns false.
    bool Open(const std::string& path);

    // Opens the input, walks all its chunks and closes it. True when the input
    // opened, every chunk was whole and every texture was written.
    bool Extract(const std::string& path);

    // The chunk walk over any source of container bytes, and inside every
    // chunk the entry walk, which rearranges index blocks and palettes in
    // place. With more than one thread the source is read from several at
    // once.
    bool Walk(ByteSource& source);

private:
    std::string m_fileName;  // the path that was opened, as diagnostics show it
    InputFile m_file;
    WalkOutput& m_output;
    unsigned m_threads;
    OutputForm m_form;
};

}  // namespace rezirod
