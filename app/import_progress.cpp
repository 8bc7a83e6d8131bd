/*
 * Composes the progress text and redraws it in place on standard error. Walked drops calls that
 * come too soon, then pads its line and sends it through Put; Clear blanks it the same way. Both
 * rely on m_width, the length of the text last drawn.
 */
#include "app/import_progress.h"

#include <cstdio>

namespace rezirod {

std::string ProgressText(std::string_view prefix, std::size_t textures, std::uint64_t bytes,
                         std::uint64_t size) {
    // Capped so that a count beyond the size still reads as 100 percent.
    const std::uint64_t walked = bytes < size ? bytes : size;
    // walked * 100 would overflow only past 180 petabytes, far beyond a file.
    const std::uint64_t percent = size == 0 ? 0 : walked * 100 / size;
    std::string text(prefix);
    text.append(std::to_string(textures));
    text.append(textures == 1 ? " texture, " : " textures, ");
    text.append(std::to_string(percent));
    text.append("% of the container");
    return text;
}

void ImportProgress::Walked(std::size_t textures, std::uint64_t bytes, std::uint64_t size) {
    if (!m_shown) return;
    const Clock::time_point now = Clock::now();
    // m_ever lets the first call through, as m_last holds no drawing time until then.
    if (m_ever && now - m_last < kInterval) return;
    m_ever = true;
    m_last = now;
    const std::string text = ProgressText(m_prefix, textures, bytes, size);
    std::string line(1, '\r');
    line.append(text);
    // A text of 38 characters after one of 40 gets two spaces, which cover the old tail.
    if (m_width > text.size()) line.append(m_width - text.size(), ' ');
    m_width = text.size();
    Put(line);
}

void ImportProgress::Clear() {
    if (m_width == 0) return;
    std::string wipe(1, '\r');
    wipe.append(m_width, ' ');
    wipe.push_back('\r');
    Put(wipe);
    // With the width back at 0, a second Clear writes nothing.
    m_width = 0;
}

void ImportProgress::Put(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    // Flushed at once, as the diagnostics are (app/diagnostic_line.cpp).
    std::fflush(stderr);
}

}  // namespace rezirod
