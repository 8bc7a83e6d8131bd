/*
 * Reads a folder's entry names through one directory stream, which closes itself on every return,
 * and sorts them once all are in.
 */
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/folder.h"

namespace rezirod {
namespace {

struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

bool ListFolder(const char* path, std::vector<std::string>& names, std::string& reason) {
    names.clear();
    const std::unique_ptr<DIR, CloseDir> dir(::opendir(path));
    if (!dir) {
        reason = std::strerror(errno);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; errno, cleared before each call,
        // tells the two apart after the loop.
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) break;
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (errno != 0) {
        reason = std::strerror(errno);
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace rezirod
