// POSIX implementation of the file layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/temporary_name.h"

namespace rezirod {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Linux moves at most this much in one read or write call; asking for less
// keeps every count well inside ssize_t on any system.
constexpr std::size_t kMaxIo = std::size_t{1} << 30;

}  // namespace

bool InputFile::Open(const char* path, std::string& reason) {
    Close();
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = ErrnoText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = ErrnoText(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = ErrnoText(EISDIR);
        ::close(fd);
        return false;
    }
    m_handle = fd;
    m_size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return true;
}

void InputFile::Close() {
    if (m_handle != kClosed) {
        ::close(Fd(m_handle));
        m_handle = kClosed;
        m_size = 0;
    }
}

ReadStatus InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                             std::string& reason) {
    std::size_t done = 0;
    while (done < dst.size()) {
        const std::uint64_t at = offset + done;
        if (at > static_cast<std::uint64_t>(INT64_MAX)) return ReadStatus::kShort;
        const std::size_t want = std::min(dst.size() - done, kMaxIo);
        const ssize_t got = ::pread(Fd(m_handle), dst.data() + done, want, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = ErrnoText(errno);
            return ReadStatus::kError;
        }
        if (got == 0) return ReadStatus::kShort;
        done += static_cast<std::size_t>(got);
    }
    return ReadStatus::kOk;
}

// The system reads ahead on its own only where a file is read in order; a
// chunk whose textures are read one by one, by several threads, in pieces,
// gets no read-ahead, and every piece not yet in the page cache would wait
// for the disk on its own. Asked for the chunk when its walk begins, the
// system fetches it while the walk reads its entry words.
void InputFile::WillRead(std::uint64_t offset, std::uint64_t length) {
    if (m_handle == kClosed || offset > static_cast<std::uint64_t>(INT64_MAX) ||
        length > static_cast<std::uint64_t>(INT64_MAX) - offset)
        return;
    (void)::posix_fadvise(Fd(m_handle), static_cast<off_t>(offset), static_cast<off_t>(length),
                          POSIX_FADV_WILLNEED);
}

namespace {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, std::string& reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t want = std::min(bytes.size() - done, kMaxIo);
        const ssize_t put = ::write(fd, bytes.data() + done, want);
        if (put < 0) {
            if (errno == EINTR) continue;
            reason = ErrnoText(errno);
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

void StagedFile::Discard() {
    if (m_slot < 0) return;
    if (m_handle != kClosed) {
        ::close(Fd(m_handle));
        m_handle = kClosed;
    }
    ::unlink(m_temporary.get());
    Withdraw();
}

NativePath StagedFile::TemporaryFor(const char* path, unsigned count) {
    return CopyPath(TemporaryName(path, "/", static_cast<unsigned long>(::getpid()), count));
}

StagedFile::Made StagedFile::MakeExclusive(std::string& reason) {
    // 0666 less the umask: the permissions of any ordinary new file.
    const int fd = ::open(m_temporary.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        m_handle = fd;
        return Made::kMade;
    }
    const int error = errno;
    reason = ErrnoText(error);
    return error == EINTR || error == EEXIST ? Made::kTaken : Made::kFailed;
}

bool StagedFile::Close(std::string& reason) {
    if (m_handle == kClosed) return true;
    const int fd = Fd(m_handle);
    m_handle = kClosed;
    if (::close(fd) == 0) return true;
    reason = ErrnoText(errno);
    return false;
}

// Asking for the file's blocks in one call before writing it lets the file
// system give them at once, instead of extent by extent as the write grows
// the file (measured on ext4: see README, Performance). A file system that
// cannot, or a system without the call, leaves it to the write, which
// reports any real failure.
void StagedFile::Preallocate(std::uint64_t size) {
#if defined(__linux__)
    if (m_handle == kClosed || size == 0 || size > static_cast<std::uint64_t>(INT64_MAX)) return;
    int result;
    do {
        result = ::fallocate(Fd(m_handle), 0, 0, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
#else
    (void)size;
#endif
}

bool StagedFile::Begin(const char* path, std::string& reason) {
    Discard();
    m_target = CopyPath(path);
    return Create(path, reason) || Interrupted(reason);
}

bool StagedFile::Append(std::span<const std::uint8_t> bytes, std::string& reason) {
    if (m_handle == kClosed) {
        reason = ErrnoText(EBADF);
        return false;
    }
    if (WriteAll(Fd(m_handle), bytes, reason)) return true;
    Discard();
    return Interrupted(reason);
}

bool StagedFile::Commit(std::string& reason) {
    if (m_slot < 0) {
        reason = ErrnoText(ENOENT);
        return false;
    }
    // rename() replaces a link of that name rather than following it, and
    // refuses to replace a folder.
    bool ok = Close(reason);
    if (ok && ::rename(m_temporary.get(), m_target.get()) != 0) {
        reason = ErrnoText(errno);
        ok = false;
    }
    if (!ok) {
        Discard();
        return Interrupted(reason);
    }
    Withdraw();
    return true;
}

bool NoSuchFile(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) != 0 && errno == ENOENT;
}

}  // namespace rezirod
