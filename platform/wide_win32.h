// What the Win32 sources of the platform layer share: the system's error
// texts, UTF-8 and UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace rezirod {

// The system's own text for an error code, on one line and without the
// closing period, to sit at the end of a diagnostic like the POSIX texts.
std::string ErrorText(unsigned long error);

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// `path` (UTF-8) as the wide file calls take it: as given while it is short;
// a longer one made absolute and given the \\?\ form (\\?\UNC\ for a
// \\server\share path), which lifts the MAX_PATH limit. A path that already
// has that form stays as it is.
std::wstring WidePath(std::string_view path);

}  // namespace rezirod
