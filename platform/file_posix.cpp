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

// What a file that is not a regular one is, for the reason a refusal gives.
// A folder keeps the system's own words.
std::string NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) return ErrnoText(EISDIR);
    const char* kind = S_ISLNK(mode)    ? "a symbolic link"
                       : S_ISFIFO(mode) ? "a pipe or FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    return std::string(kind) + ", not a regular file";
}

}  // namespace

bool InputFile::Open(const char* path, std::string& reason) {
    Close();
    // Without waiting: a FIFO opens at once then, with no writer needed, and
    // is refused below as every file but a regular one is; a terminal does
    // not become the process's controlling one.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        // A socket cannot be opened at all (ENXIO): say what it is.
        reason = error == ENXIO && ::stat(path, &st) == 0 && S_ISSOCK(st.st_mode)
                     ? NotRegular(st.st_mode)
                     : ErrnoText(error);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = ErrnoText(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = NotRegular(st.st_mode);
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = ErrnoText(errno);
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

// A full disk, or the user's quota met.
bool ForWantOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

// 0, or the errno of the write that failed.
int WriteAllTo(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t want = std::min(bytes.size() - done, kMaxIo);
        const ssize_t put = ::write(fd, bytes.data() + done, want);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace

NativePath NativeFor(std::string_view path) { return CopyPath(path); }

bool StagedFile::RemoveTemporary(std::string& reason) {
    if (m_handle != kClosed) {
        ::close(Fd(m_handle));
        m_handle = kClosed;
    }
    // Gone already is removed: the handler of an interruption may have been first.
    if (::unlink(m_temporary.get()) == 0 || errno == ENOENT) return true;
    reason = ErrnoText(errno);
    return false;
}

std::string StagedFile::TemporaryFor(const char* path, unsigned count) {
    return TemporaryName(path, "/", static_cast<unsigned long>(::getpid()), count);
}

StagedFile::Made StagedFile::MakeExclusive(std::string& reason) {
    // 0666 less the umask: the permissions of any ordinary new file; one that
    // will take an existing file's permissions is the owner's alone until
    // then, so that a private file's contents are never open to others.
    const mode_t mode = m_replacesFile ? 0600 : 0666;
    const int fd = ::open(m_temporary.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
        m_handle = fd;
        return Made::kMade;
    }
    const int error = errno;
    reason = ErrnoText(error);
    m_noSpace = ForWantOfSpace(error);
    return error == EINTR || error == EEXIST ? Made::kTaken : Made::kFailed;
}

bool StagedFile::Close(std::string& reason) {
    if (m_handle == kClosed) return true;
    const int fd = Fd(m_handle);
    m_handle = kClosed;
    if (::close(fd) == 0) return true;
    // A file system that writes back at the close (NFS) reports a full disk here.
    m_noSpace = ForWantOfSpace(errno);
    reason = ErrnoText(errno);
    return false;
}

// Asking for the file's blocks in one call before writing it lets the file
// system give them at once, instead of extent by extent as the write grows
// the file (measured on ext4: see docs/performance.md). A file system that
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

namespace {

// What has the name `path` (the name itself, not what a link points to).
// `st` is kept when it is a regular file; false with the reason when there
// is something else, or it cannot be looked at. `found` false: nothing has
// the name (or its folder is missing, which making the temporary reports).
bool ExamineReplaced(const char* path, struct stat& st, bool& found, std::string& reason) {
    found = false;
    if (::lstat(path, &st) != 0) {
        if (errno == ENOENT) return true;
        reason = ErrnoText(errno);
        return false;
    }
    found = true;
    if (S_ISREG(st.st_mode)) return true;
    // A link is not followed: the file it points to lies in another folder,
    // perhaps another's, and is replaced only when it is named itself.
    reason = S_ISLNK(st.st_mode)
                 ? NotRegular(st.st_mode) + "; name the file it points to, to replace that"
                 : NotRegular(st.st_mode);
    return false;
}

}  // namespace

bool StagedFile::CheckReplaced(std::string& reason) {
    struct stat st {};
    return ExamineReplaced(m_target.get(), st, m_replacesFile, reason);
}

bool StagedFile::KeepReplaced(std::string& reason) {
    struct stat st {};
    bool found = false;
    if (!ExamineReplaced(m_target.get(), st, found, reason)) return false;
    if (!found) return true;  // gone meanwhile: the temporary stays as made
    const int fd = Fd(m_handle);
    mode_t mode = st.st_mode & 07777;
    // The owner and the group first, since a change of them clears the
    // set-ID bits. Only root may give a file to another owner, and others
    // only to a group of their own: what cannot be kept becomes this
    // process's, as with `sed -i`, and a set-ID bit that would refer to it
    // instead is not given.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        mode &= static_cast<mode_t>(~S_ISUID);
        if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
            mode &= static_cast<mode_t>(~S_ISGID);
    }
    if (::fchmod(fd, mode) == 0) return true;
    reason = "cannot give the new file the old one's mode: " + ErrnoText(errno);
    return false;
}

bool StagedFile::WriteAll(std::span<const std::uint8_t> bytes, std::string& reason) {
    const int error = WriteAllTo(Fd(m_handle), bytes);
    if (error == 0) return true;
    m_noSpace = ForWantOfSpace(error);
    reason = ErrnoText(error);
    return false;
}

// rename() replaces a link of that name rather than following it, and
// refuses to replace a folder.
bool StagedFile::RenameOver(std::string& reason) {
    if (::rename(m_temporary.get(), m_target.get()) == 0) return true;
    reason = ErrnoText(errno);
    return false;
}

std::string StagedFile::NotOpenReason() { return ErrnoText(EBADF); }

std::string StagedFile::NoTemporaryReason() { return ErrnoText(ENOENT); }

bool RemoveFile(const char* path, std::string& reason) {
    if (::unlink(path) == 0 || errno == ENOENT) return true;
    reason = ErrnoText(errno);
    return false;
}

bool NoSuchFile(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) != 0 && errno == ENOENT;
}

}  // namespace rezirod
