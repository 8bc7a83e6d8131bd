/*
 * Lists a folder by a wildcard search on its wide path, turning each name found into UTF-8 before
 * the sort.
 */
#include <windows.h>

#include <algorithm>

#include "platform/folder.h"
#include "platform/wide_win32.h"

namespace rezirod {

bool ListFolder(const char* path, std::vector<std::string>& names, std::string& reason) {
    names.clear();
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW((WidePath(path) + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        reason = ErrorText(::GetLastError());
        return false;
    }
    // The opening call has already filled `found` with an entry, so it is used before the next is
    // asked for.
    do {
        const std::string name = Utf8FromWide(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileW(find, &found));
    // Taken before FindClose, which could replace it.
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        reason = ErrorText(error);
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace rezirod
