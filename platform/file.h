// The tool's file layer: the few file operations it needs, in one small
// interface with one implementation per operating system.
//
// Paths are byte strings as the command line gave them: handed over unchanged
// on POSIX; on Windows taken as UTF-8 (the program's command line arrives as
// UTF-16 and is converted, platform/text.h) and opened through the wide file
// calls, in the \\?\ form when they are too long for the plain one.
// Every failure comes back as a return value with the system's own reason text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/byte_source.h"
#include "platform/native_path.h"

namespace rezirod {

// A file opened for reading. Others may read it at the same time. Only a
// regular file opens: a folder, a FIFO, a device or a socket is refused with
// what it is, without waiting (a FIFO with no writer would otherwise block
// the open for ever), since every reader here reads at offsets of a file
// whose size is known.
class InputFile final : public ByteSource {
public:
    InputFile() = default;
    ~InputFile() override { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool Open(const char* path, std::string& reason);
    bool IsOpen() const { return m_handle != kClosed; }
    void Close();

    std::uint64_t Size() const override { return m_size; }
    ReadStatus ReadAt(std::uint64_t offset, std::span<std::uint8_t> dst,
                      std::string& reason) override;
    void WillRead(std::uint64_t offset, std::uint64_t length) override;

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed;  // a descriptor or a handle, by system
    std::uint64_t m_size = 0;
};

// What a staged file may replace, and what the new file takes from it.
enum class Replacing {
    // Whatever has the final name (a file, a link, a device node) is
    // replaced, never written through; the new file gets the permissions of
    // any ordinary new file.
    kAnything,
    // Only a regular file: a folder, a symbolic link, a FIFO, a device or a
    // socket of that name is refused with what it is, and stays. The new
    // file keeps the old one's mode and, where the process may set them, its
    // owner and group (POSIX, where the temporary is the owner's alone until
    // then; a set-ID bit only with the owner or group it refers to), or its
    // hidden, system and not-indexed attributes (Windows, where a read-only
    // file is refused, as the system refuses to replace it). A new name
    // gets the permissions of any ordinary new file.
    kRegularFile,
};

// A file written under a temporary name beside its final name, which
// replaces the final name in one step when committed. Until then it is listed
// among the open temporaries (platform/interrupt.h), removed if the run is
// interrupted, and removed when the object goes. What it replaces is as
// Replacing says; Write replaces anything. Any thread may use its own.
//
// A temporary that cannot be removed (its folder has become read-only or
// immutable meanwhile) is never left unnamed: the failure that removes it
// adds to its reason "; cannot remove the temporary '<temporary>': " and the
// system's reason, and Discard(reason) says the same.
//
// It is written either whole (Write, which closes the temporary at once, so
// that many staged files hold no descriptors) or piece by piece (Begin, then
// Append as often as needed; Seal, which may be left to Commit, closes it).
class StagedFile final {
public:
    StagedFile() = default;
    ~StagedFile() { Discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Writes `bytes` to a new temporary in the folder of `path` and closes it.
    bool Write(const char* path, std::span<const std::uint8_t> bytes, std::string& reason);
    // Makes a new temporary in the folder of `path` and keeps it open; with
    // kRegularFile, first refuses what may not be replaced.
    bool Begin(const char* path, std::string& reason, Replacing replacing = Replacing::kAnything);
    // What Begin checks of `path` before it makes the temporary, and no
    // more: no file is made, opened or changed (for a run that only says
    // what it would do).
    bool CheckTarget(const char* path, std::string& reason,
                     Replacing replacing = Replacing::kAnything);
    // Adds `bytes` to the end of a temporary that Begin made.
    bool Append(std::span<const std::uint8_t> bytes, std::string& reason);
    // Completes a temporary that Begin made: with kRegularFile looks again at
    // what has the name, refuses it as Begin does, and gives the temporary
    // the old file's permissions; then closes it. Every step that can fail
    // but the rename is here, so that a caller can do what must come before
    // the file takes its name (printing it) once nothing else can fail.
    // On failure the temporary is removed.
    bool Seal(std::string& reason);
    // Seals the temporary if that is not done yet, and renames it onto `path`.
    bool Commit(std::string& reason);
    // Closes and removes the temporary, if there is one; `path` stays as it was.
    void Discard();
    // The same; false when the temporary could not be removed, with a reason
    // that names it ("cannot remove the temporary '<temporary>': " and the
    // system's reason). It is then left, and no longer this object's.
    bool Discard(std::string& reason);
    // Whether a temporary exists (made and neither committed nor discarded).
    bool Staged() const { return m_slot >= 0; }
    // Whether the last failure was for want of space: a full disk or a
    // quota (ENOSPC, EDQUOT; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL), which
    // another try may not meet once other files have given their space back.
    bool NoSpace() const { return m_noSpace; }

private:
    bool Create(const char* path, std::string& reason);
    // After a failed step: removes the temporary (naming it in `reason` when
    // it cannot be) and returns false.
    bool Fail(std::string& reason);
    // Per system: closes and removes the temporary; false, with the system's
    // reason, when it is still there.
    bool RemoveTemporary(std::string& reason);
    // Per system, for Create: the `count`th name for a temporary of `path`
    // (UTF-8, as paths are given), and making the file of m_temporary if no
    // file has that name (kTaken: one has, or the call was interrupted, so
    // another name is tried).
    static std::string TemporaryFor(const char* path, unsigned count);
    enum class Made { kMade, kTaken, kFailed };
    Made MakeExclusive(std::string& reason);
    // Per system: the steps on the open temporary and its name, each false
    // with the system's reason (and m_noSpace for want of space) when it
    // fails: writing all of `bytes` to its end, closing it, and renaming it
    // onto m_target, replacing what has that name in one step.
    bool WriteAll(std::span<const std::uint8_t> bytes, std::string& reason);
    bool Close(std::string& reason);
    bool RenameOver(std::string& reason);
    // Per system: the system's own words for an append when no temporary is
    // open, and for a commit when there is no temporary.
    static std::string NotOpenReason();
    static std::string NoTemporaryReason();
    // Per system: has the file system set aside `size` bytes for the open
    // temporary before it is written, where it can; nothing where not.
    void Preallocate(std::uint64_t size);
    // Per system, for kRegularFile: whether what has the name may be
    // replaced (m_replacesFile: there is a file to replace), and, before the
    // close, giving its permissions to the temporary.
    bool CheckReplaced(std::string& reason);
    bool KeepReplaced(std::string& reason);
    bool Publish(std::string& reason);
    void Withdraw();
    static bool Interrupted(std::string& reason);

    static constexpr std::intptr_t kClosed = -1;
    NativePath m_target;
    NativePath m_temporary;
    std::string m_temporaryName;       // m_temporary as paths are given, for the reasons
    std::intptr_t m_handle = kClosed;  // while open: a descriptor or a handle, by system
    int m_slot = -1;
    Replacing m_replacing = Replacing::kAnything;
    bool m_replacesFile = false;  // kRegularFile: a file had the name at Begin
    bool m_noSpace = false;       // the last failure was for want of space
};

// Removes the file `path` (for a file stored whose name could not be told);
// true when it is gone, false with the system's reason when it is still there.
bool RemoveFile(const char* path, std::string& reason);

// True when `path` names nothing at all (as opposed to a file that cannot be
// opened): the one failure of an open that means "there is no such file".
bool NoSuchFile(const char* path);

// Stores `bytes` as the file `path`: they are written to a new temporary file
// in the same folder, which replaces `path` in one step only once it is
// complete and closed. An existing file (or link) of that name is replaced,
// never written through; on failure the temporary is removed and `path` is
// left as it was. The new file gets the permissions of any ordinary new file.
inline bool WriteFileReplacing(const char* path, std::span<const std::uint8_t> bytes,
                               std::string& reason) {
    StagedFile file;
    return file.Write(path, bytes, reason) && file.Commit(reason);
}

}  // namespace rezirod
