// The tool's file layer: the few file operations it needs, in one small
// interface with one implementation per operating system.
//
// Paths are byte strings handed over unchanged, as the command line gave them.
// Every failure comes back as a return value with the system's own reason text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/byte_source.h"

namespace rezirod {

// A file opened for reading. Others may read it at the same time; the open
// fails for a missing file and for a folder.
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

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed;  // a descriptor or a handle, by system
    std::uint64_t m_size = 0;
};

// True when `path` names nothing at all (as opposed to a file that cannot be
// opened): the one failure of an open that means "there is no such file".
bool NoSuchFile(const char* path);

// Stores `bytes` as the file `path`: they are written to a new temporary file
// in the same folder, which replaces `path` in one step only once it is
// complete and closed. An existing file (or link) of that name is replaced,
// never written through; on failure the temporary is removed and `path` is
// left as it was. The new file gets the permissions of any ordinary new file.
bool WriteFileReplacing(const char* path, std::span<const std::uint8_t> bytes, std::string& reason);

// The same for a file written piece by piece: Create makes the temporary in
// the folder of `path`, Write appends to it, and Commit closes it and puts it
// in place of `path` in one step. One that is destroyed (or abandoned)
// before Commit succeeded is closed and removed, and `path` stays as it was.
// A file that is still open for reading may be the target; on Windows it
// must be closed before Commit.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile() { Abandon(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool Create(const char* path, std::string& reason);
    bool Write(std::span<const std::uint8_t> bytes, std::string& reason);
    bool Commit(std::string& reason);
    void Abandon();
    // The temporary's path while one exists (for tests), else empty.
    const std::string& TemporaryPath() const { return m_tmpPath; }

private:
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed;
    std::string m_path;
    std::string m_tmpPath;
};

}  // namespace rezirod
