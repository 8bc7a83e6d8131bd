// POSIX implementation of the standard streams' check.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/standard_streams.h"

namespace rezirod {

bool EnsureStandardStreams(std::string& reason) {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Every lower descriptor is open by now, so the open takes `fd`
        // itself; it is moved there should it not. Not closed on exec: these
        // are a child's standard streams too.
        int opened;
        do {
            opened = ::open("/dev/null", O_RDWR);
        } while (opened < 0 && errno == EINTR);
        if (opened < 0) {
            reason = std::string("/dev/null: ") + std::strerror(errno);
            return false;
        }
        if (opened != fd) {
            const bool moved = ::dup2(opened, fd) == fd;
            const int error = errno;
            ::close(opened);
            if (!moved) {
                reason = std::string("/dev/null: ") + std::strerror(error);
                return false;
            }
        }
    }
    return true;
}

bool StandardErrorIsTerminal() { return ::isatty(2) == 1; }

}  // namespace rezirod
