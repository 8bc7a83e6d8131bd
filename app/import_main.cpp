// rezirod-import: puts edited textures back into a container.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// (After a header of the C library, which says whether it is glibc.)
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/diagnostic_line.h"
#include "app/import_args.h"
#include "app/import_files.h"
#include "app/import_progress.h"
#include "app/thread_count.h"
#include "container/messages.h"
#include "import/import.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/interrupt.h"
#include "platform/standard_streams.h"
#include "platform/text.h"

namespace rezirod {
namespace {

constexpr const char* kPrefix = "rezirod-import: ";

// Standard error: one line per problem, each after the progress line is
// wiped (app/import_progress.h).
class ImportConsole final : public LineSink {
public:
    explicit ImportConsole(ImportProgress& progress) : m_progress(progress) {}
    void Diagnose(std::string_view line) override {
        m_progress.Clear();
        WriteDiagnostic(kPrefix, line);
    }

private:
    ImportProgress& m_progress;
};

bool FlushStdout(ImportConsole& console) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    const int error = errno;
    console.Diagnose(std::string("cannot write standard output") +
                     (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return false;
}

int Import(const ImportArgs& args) {
    ImportProgress progress(kPrefix, StandardErrorIsTerminal());
    ImportConsole console(progress);
    // As extraction takes it, and refused before anything is looked at.
    std::string threadsLine;
    const std::optional<unsigned> threads =
        ThreadCountSetting(std::getenv("REZIROD_THREADS"), threadsLine);
    // Paths are shown in the console's bytes (on Windows the ANSI code page,
    // while the paths themselves are UTF-8).
    const std::string shownContainer = ConsoleBytes(args.container);
    const std::string shownOutput = ConsoleBytes(args.output);
    StagedFile output;
    // A temporary that cannot be removed is named, before the line that
    // says the output is as it was.
    const auto fail = [&console, &shownOutput, &output]() {
        std::string left;
        if (!output.Discard(left)) console.Diagnose(left);
        console.Diagnose("nothing written: '" + shownOutput + "' is left as it was");
        return 1;
    };
    if (!threads) {
        console.Diagnose(threadsLine);
        return fail();
    }
    std::string reason;
    if (!args.images.empty()) {
        // The images' folder is looked at first: a script that names a
        // wrong one is told so before anything else.
        std::vector<std::string> names;
        if (!ListFolder(args.images.c_str(), names, reason)) {
            console.Diagnose(ImagesFolderLine(ConsoleBytes(args.images), reason));
            return fail();
        }
    }
    InputFile input;
    if (!input.Open(args.container.c_str(), reason)) {
        console.Diagnose(CannotOpenLine(shownContainer, reason));
        return fail();
    }
    // A dry run checks what has the output's name as a real run does, but
    // makes no temporary: its output goes nowhere.
    const bool ready =
        args.dryRun ? output.CheckTarget(args.output.c_str(), reason, Replacing::kRegularFile)
                    : output.Begin(args.output.c_str(), reason, Replacing::kRegularFile);
    if (!ready) {
        console.Diagnose(CannotWriteLine(shownOutput, reason));
        return fail();
    }
    StagedFileSink staged(output);
    DiscardSink discard;
    ByteSink& sink = args.dryRun ? static_cast<ByteSink&>(discard) : staged;
    FolderImages images(args.images);
    ContainerImport import(images, sink, console, args.options);
    import.TellProgressTo(progress);
    import.RunOnThreads(*threads);
    const bool done = import.Run(input, shownContainer, shownOutput);
    // Wiped before the names go out: standard output may be the same terminal.
    progress.Clear();
    // Closed before the output takes its name, which may be the input's own.
    input.Close();
    if (!done) return fail();
    if (!args.dryRun && !output.Seal(reason)) {
        console.Diagnose(CannotWriteLine(shownOutput, reason));
        return fail();
    }
    // The names go out, whole, while the output is still a temporary, so
    // that a standard output that cannot take them (a full disk, a closed
    // pipe: status 1, or the end by SIGPIPE, which removes the temporary)
    // leaves <output> as it was. Only the rename comes after them.
    std::size_t reduced = 0;
    for (const ReencodedTexture& texture : import.Reencoded()) {
        const std::string text = OutputText(texture);
        reduced += texture.reduced;
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (!FlushStdout(console)) return fail();
    // An interruption from here on is held. Should the rename fail, it is
    // taken once this returns, and <output> is as it was. Once the rename is
    // done the run has done its work: the process ends with status 0 and
    // the interruptions still held, so that none taken after the output is
    // in place can end it as though it had not been; one that came goes
    // with the process. Standard error alone is written after the rename:
    // what it says of the folder and the counts, which are true only once
    // the output is written; that it cannot be written changes nothing.
    const InterruptionsDeferred held;
    if (!args.dryRun && !output.Commit(reason)) {
        console.Diagnose(CannotWriteLine(shownOutput, reason));
        return fail();
    }
    for (const std::string& line : FolderLines(import, args.images)) console.Diagnose(line);
    console.Diagnose(
        ImportCountsLine(import.Textures().size(), import.Reencoded().size(), reduced));
    std::fflush(stderr);
    std::exit(0);
}

}  // namespace
}  // namespace rezirod

namespace {

// A reduction takes some megabytes of working memory for each texture
// (texture/reduce.h) and gives them back at its end. By default the C
// library hands blocks that large straight back to the system, so that the
// next texture's reduction faults in and clears every page of them again:
// 2,600 faults a texture, a fifth of the time of a reduction on one thread
// (64 lettered textures with --reduce: 165,000 faults, 1.76 s; with the
// blocks kept, 3,400 faults, 1.41 s). So each thread's blocks are kept for
// its next texture: what is kept is what one texture's work takes at most,
// counted in the importer's memory bound (docs/import.md).
//
// And each thread's memory is made usable in one step, not bit by bit: the
// C library makes a thread's own area usable only as far as each
// allocation needs (and grows the main area, where the chunks are read,
// 128 KiB past it), and every such step takes the process's lock on its
// memory map, on which the other threads' page faults wait. On 12 threads,
// while the others faulted in their first reduction's memory, reading a
// chunk of 3.3 MiB took 11 to 35 ms instead of 2. With 32 MiB made usable
// at once (past the most a thread's texture takes, docs/threads.md), it
// took 1.5 to 3 ms. Memory made usable but not touched costs nothing.
//
// And every thread allocates from one area. The C library gives each
// thread an area of its own, whose blocks, once freed, serve only that
// thread: a reduction's pieces run on whichever threads are idle, so each
// area came to keep the most that any of the pieces it ran had held, and
// the areas together far more than the threads held at once (24 RGBA
// noise textures on 12 threads: 337 MiB at the peak, 272 MiB of it in
// use). From one area a block freed by one thread serves the next texture
// on any thread (275 to 305 MiB); a reduction allocates a few dozen blocks, so
// the one lock on the area costs nothing measurable.
void KeepWorkingMemory() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    mallopt(M_TOP_PAD, 32 << 20);
#endif
}

int Main(const rezirod::Arguments& arguments) {
    using rezirod::ImportArgs;
    // Before anything is opened, so that no file takes the number of a
    // closed standard stream and receives what is printed there.
    std::string reason;
    if (!rezirod::EnsureStandardStreams(reason)) {
        const std::string line = rezirod::StreamsClosedLine(reason);
        // Where standard error is open.
        rezirod::WriteDiagnostic(rezirod::kPrefix, line);
        return 1;
    }
    const ImportArgs args = rezirod::ParseImportArgs(arguments.Count(), arguments.Argv());
    switch (args.action) {
        case ImportArgs::Action::kHelp:
            std::fputs(rezirod::ImportHelpText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case ImportArgs::Action::kVersion:
            std::fputs(rezirod::ImportVersionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case ImportArgs::Action::kMisuse:
            rezirod::WriteDiagnostic(rezirod::kPrefix, args.problem);
            std::fprintf(stderr, "%sTry 'rezirod-import --help' for more information.\n",
                         rezirod::ImportUsageLine().c_str());
            return 2;
        case ImportArgs::Action::kImport:
            break;
    }
    KeepWorkingMemory();
    // Before the output's temporary: an interruption from here on leaves none.
    rezirod::RemoveTemporariesOnInterruption();
    return rezirod::Import(args);
}

}  // namespace

// On Windows the command line comes as UTF-16 (linked with -municode), so
// that any name Windows can hold arrives whole; it goes on as UTF-8.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return Main(rezirod::Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { return Main(rezirod::Arguments(argc, argv)); }
#endif
