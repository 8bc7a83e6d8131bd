// The part of the staged file that is the same on every system: the making
// of its temporary against the table of open temporaries, its place there,
// the whole write and the piece-by-piece one, the sealing of a complete
// temporary and its commit, what a failure means while the run is being
// interrupted, and the naming of one that cannot be removed. The system
// calls that name, make, write, examine, close and rename the file are in
// file_posix.cpp and file_win32.cpp.
#include <atomic>

#include "platform/file.h"
#include "platform/open_temporaries.h"

namespace rezirod {

bool StagedFile::Begin(const char* path, std::string& reason, Replacing replacing) {
    Discard();
    m_target = NativeFor(path);
    m_replacing = replacing;
    m_replacesFile = false;
    m_noSpace = false;
    if (replacing == Replacing::kRegularFile && !CheckReplaced(reason)) return false;
    return Create(path, reason) || Interrupted(reason);
}

bool StagedFile::CheckTarget(const char* path, std::string& reason, Replacing replacing) {
    Discard();
    m_target = NativeFor(path);
    m_replacing = replacing;
    m_replacesFile = false;
    m_noSpace = false;
    return replacing != Replacing::kRegularFile || CheckReplaced(reason);
}

// A name in the same folder as `path` that no other file has yet, made
// exclusively so that two runs in one folder cannot share a temporary. The
// name is published before the file is made, and the table is looked at
// after publishing and again once the file is made: a handler that runs at
// any point either finds the name or is seen here, and then no file stays.
bool StagedFile::Create(const char* path, std::string& reason) {
    static std::atomic<unsigned> counter{0};
    const auto& table = OpenTemporaries();
    const Creating creating;
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporaryName = TemporaryFor(path, counter++);
        m_temporary = NativeFor(m_temporaryName);
        if (!Publish(reason)) return false;
        if (table.Stopping()) {
            Withdraw();
            return false;
        }
        const Made made = MakeExclusive(reason);
        if (made == Made::kMade) {
            if (!table.Stopping()) return true;
            Discard();
            return false;
        }
        Withdraw();  // not made here: not ours to remove
        if (made == Made::kFailed) return false;
    }
    return false;  // `reason` says that the last name tried was taken
}

bool StagedFile::Publish(std::string& reason) {
    m_slot = OpenTemporaries().Publish(m_temporary.get());
    if (m_slot >= 0) return true;
    reason = "too many files being written at once";
    return false;
}

void StagedFile::Withdraw() {
    if (m_slot < 0) return;
    // Once the table is stopping, the handler may still be reading the name:
    // it is left allocated for the few moments until the process ends.
    if (!OpenTemporaries().Withdraw(m_slot)) (void)m_temporary.release();
    m_slot = -1;
}

void StagedFile::Discard() {
    std::string reason;
    (void)Discard(reason);
}

bool StagedFile::Discard(std::string& reason) {
    if (m_slot < 0) return true;
    std::string why;
    const bool removed = RemoveTemporary(why);
    if (!removed) reason = "cannot remove the temporary '" + m_temporaryName + "': " + why;
    Withdraw();
    return removed;
}

bool StagedFile::Fail(std::string& reason) {
    std::string left;
    if (!Discard(left)) reason += "; " + left;
    return Interrupted(reason);
}

// Closed at once, so that many staged files hold no descriptors.
bool StagedFile::Write(const char* path, std::span<const std::uint8_t> bytes, std::string& reason) {
    if (!Begin(path, reason)) return false;
    Preallocate(bytes.size());
    if (!Append(bytes, reason)) return false;
    if (Close(reason)) return true;
    return Fail(reason);
}

bool StagedFile::Append(std::span<const std::uint8_t> bytes, std::string& reason) {
    if (m_handle == kClosed) {
        reason = NotOpenReason();
        return false;
    }
    if (WriteAll(bytes, reason)) return true;
    return Fail(reason);
}

bool StagedFile::Seal(std::string& reason) {
    if (m_slot < 0) {
        reason = "nothing was begun";
        return false;
    }
    if (m_handle == kClosed) return true;  // sealed already
    if ((m_replacing != Replacing::kRegularFile || KeepReplaced(reason)) && Close(reason))
        return true;
    return Fail(reason);
}

bool StagedFile::Commit(std::string& reason) {
    if (m_slot < 0) {
        reason = NoTemporaryReason();
        return false;
    }
    if (!Seal(reason)) return false;
    if (!RenameOver(reason)) return Fail(reason);
    Withdraw();
    return true;
}

// After a failed write or rename: when the run is being interrupted, the
// handler removed the temporary, and is ending the process; the failure is
// its doing and is not reported unless the end does not come. False.
bool StagedFile::Interrupted(std::string& reason) {
    if (!OpenTemporaries().Stopping()) return false;
    AwaitInterruptedEnd();
    reason = "the run was interrupted";
    return false;
}

}  // namespace rezirod
