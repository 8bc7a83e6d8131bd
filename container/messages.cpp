/*
 * Builds the walk's file names, output texts and diagnostic lines, without printing or keeping any
 * state. Texts with numbers go through Format, which sizes its result to fit; those made of
 * strings alone are joined directly. OpenFailureText and WrittenText end with a newline, the
 * diagnostic lines do not.
 */
#include "container/messages.h"

#include <cstdarg>
#include <cstdio>

namespace rezirod {
namespace {

#if defined(__GNUC__)
// Lets GCC and Clang check the arguments against the format at compile time: argument 1 is the
// format, the values start at 2.
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char* format, ...) {
    // Short texts need only this buffer and one pass; a longer one is measured by the first pass
    // and written by a second.
    char small[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // A negative count means the formatting failed, and the text is then empty.
    if (n < 0) return {};
    // n leaves out the terminator, so 255 characters still fit and 256 take the second pass.
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    // One more than n, because vsnprintf also writes a terminator; the resize below drops it
    // again.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started anew.
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// %llu needs exactly unsigned long long, while std::uint64_t is unsigned long on some platforms.
unsigned long long U(std::uint64_t v) { return v; }

}  // namespace

// The numbers are written without padding, so chunk 12 entry 3 gives "zorv_img_12_3.dds". A change
// here also changes the names the importer looks for.
std::string OutputFileName(std::int32_t chunk, std::int32_t entry, OutputForm form) {
    return Format("%s%d_%d.%s", kOutputNamePrefix, static_cast<int>(chunk), static_cast<int>(entry),
                  OutputExtension(form));
}

// The path's bytes are passed on unconverted; the escapes keep the rest independent of the source
// file's encoding.
std::string OpenFailureText(const std::string& path) {
    // "ga hirakemasen" in Shift_JIS (code page 932).
    return path + "\x82\xaa\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\n";
}

std::string WrittenText(const std::string& name) { return name + "\n"; }

std::string CannotOpenLine(const std::string& path, const std::string& reason) {
    return "cannot open '" + path + "': " + reason;
}

std::string HeadPastEndLine(std::int32_t chunk, std::uint64_t offset, std::uint64_t left) {
    // The 36 is kChunkHeadSize (container/layout.h) as an int for %d; the two must stay equal.
    return Format(
        "damaged container: chunk %d at offset %llu: only %llu bytes left, a chunk head needs %d",
        static_cast<int>(chunk), U(offset), U(left), 36);
}

std::string ChunkPastEndLine(std::int32_t chunk, std::uint64_t offset, std::uint64_t length,
                             std::uint64_t left) {
    return Format(
        "damaged container: chunk %d at offset %llu: its length %llu passes the end of the file "
        "(%llu bytes left)",
        static_cast<int>(chunk), U(offset), U(length), U(left));
}

std::string ChunkReadFailedLine(std::int32_t chunk, std::uint64_t offset, const std::string& path,
                                const std::string& reason) {
    // Path and reason are arguments, never part of the format, so a percent sign in them is
    // printed as it stands.
    return Format("chunk %d at offset %llu: cannot read '%s': %s", static_cast<int>(chunk),
                  U(offset), path.c_str(), reason.c_str());
}

std::string ChunkEndedEarlyLine(std::int32_t chunk, std::uint64_t offset) {
    return Format("chunk %d at offset %llu: the file ended before the chunk did",
                  static_cast<int>(chunk), U(offset));
}

std::string ChunkNoMemoryLine(std::int32_t chunk, std::uint64_t offset, std::uint64_t length) {
    return Format("chunk %d at offset %llu: not enough memory for its %llu bytes; chunk skipped",
                  static_cast<int>(chunk), U(offset), U(length));
}

std::string TooManyChunksLine(std::uint64_t offset) {
    return Format("damaged container: too many chunks; the walk stops at offset %llu", U(offset));
}

// `at` counts from the chunk's start, not the container's: the index block of a chunk's first
// entry lies at 32 + 248 = 280. `part` goes to %s and must not be null.
std::string EntryPastChunkLine(std::int32_t chunk, std::int32_t entry, const char* part,
                               std::uint64_t at, std::uint64_t chunkLength) {
    return Format(
        "damaged container: chunk %d entry %d: its %s at chunk offset %llu passes the chunk's end "
        "(%llu bytes); rest of the chunk skipped",
        static_cast<int>(chunk), static_cast<int>(entry), part, U(at), U(chunkLength));
}

// Only this entry is reported as skipped, whereas EntryPastChunkLine gives up the rest of the
// chunk.
std::string EntryNoMemoryLine(std::int32_t chunk, std::int32_t entry) {
    return Format("chunk %d entry %d: not enough memory for the image; entry skipped",
                  static_cast<int>(chunk), static_cast<int>(entry));
}

std::string CannotWriteLine(const std::string& name, const std::string& reason) {
    return "cannot write '" + name + "': " + reason;
}

std::string StreamsClosedLine(const std::string& reason) {
    return "a standard stream is closed and cannot be opened on " + reason;
}

}  // namespace rezirod
