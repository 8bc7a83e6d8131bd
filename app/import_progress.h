// The importer's progress line on standard error.
//
// On a terminal a long import would otherwise say nothing until its end, so
// one line there tells how far it has come:
//
//   rezirod-import: 37 textures, 42% of the container
//
// The textures are those walked so far; the share is of the container's
// bytes, the only measure of what is still to do that the walk has before
// it reaches the end (there is no first pass that counts the textures).
//
// The line is rewritten in place: a carriage return, the text, and spaces
// over whatever the line before it was longer by. It is shown at the first
// texture and then at most ten times a second (a steady clock), at texture
// boundaries, and wiped (a carriage return, spaces over it, a carriage
// return) before any other line goes to standard error and once the walk is
// over, so that every diagnostic stands whole on a line of its own and
// nothing of the progress line is left. Spaces and carriage returns mean the
// same on every terminal and console, where an escape sequence would not.
//
// Where standard error is not a terminal (a pipe, a file) nothing is ever
// written, so what a script reads is exactly as without it. Standard output
// is never touched.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "import/import.h"

namespace rezirod {

// The progress line's text (without the carriage return or the prefix's
// "rezirod-import: ", which `prefix` gives): the textures walked and the
// whole percent of `size` that `bytes` are, rounded down (0 for an empty
// container).
std::string ProgressText(std::string_view prefix, std::size_t textures, std::uint64_t bytes,
                         std::uint64_t size);

class ImportProgress final : public ProgressSink {
public:
    // `shown`: whether standard error is a terminal, where the line is shown.
    ImportProgress(std::string_view prefix, bool shown) : m_prefix(prefix), m_shown(shown) {}
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    void Walked(std::size_t textures, std::uint64_t bytes, std::uint64_t size) override;
    // Wipes the line if it is shown: before any other line on standard
    // error, and at the end.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kInterval = std::chrono::milliseconds(100);

    void Put(const std::string& bytes);

    std::string m_prefix;
    bool m_shown;
    std::size_t m_width = 0;  // of the line on the terminal now, 0 when there is none
    bool m_ever = false;      // a line has been shown since the start
    Clock::time_point m_last;
};

}  // namespace rezirod
