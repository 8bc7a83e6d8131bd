// The part of the staged file that is the same on every system: its place
// in the table of open temporaries, the whole write, and what a failure
// means while the run is being interrupted. Making, writing and renaming the
// file are in file_posix.cpp and file_win32.cpp.
#include "platform/file.h"
#include "platform/open_temporaries.h"

namespace rezirod {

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

// Closed at once, so that many staged files hold no descriptors.
bool StagedFile::Write(const char* path, std::span<const std::uint8_t> bytes, std::string& reason) {
    if (!Begin(path, reason) || !Append(bytes, reason)) return false;
    if (Close(reason)) return true;
    Discard();
    return Interrupted(reason);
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
