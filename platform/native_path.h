// A path in the form the system's file calls take: bytes on POSIX, UTF-16
// on Windows (where the file layer converts every UTF-8 path it is given).
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>

namespace rezirod {

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

// Owned and never moved once made, so that a pointer to it stays good while
// it is listed among the open temporaries.
using NativePath = std::unique_ptr<NativeChar[]>;

inline NativePath CopyPath(std::basic_string_view<NativeChar> path) {
    NativePath copy = std::make_unique<NativeChar[]>(path.size() + 1);
    std::copy(path.begin(), path.end(), copy.get());
    copy[path.size()] = NativeChar{};
    return copy;
}

// `path` as paths are given to the file layer (bytes; UTF-8 on Windows) in
// the system's form, owned. Per system (file_posix.cpp, file_win32.cpp).
NativePath NativeFor(std::string_view path);

}  // namespace rezirod
