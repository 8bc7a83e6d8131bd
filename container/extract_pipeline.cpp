#include "container/extract_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "container/byte_range.h"
#include "container/entry_convert.h"
#include "container/messages.h"
#include "container/ordered_delivery.h"
#include "container/pipeline_memory.h"
#include "container/walk_steps.h"
#include "container/worker_threads.h"
#include "platform/byte_buffer.h"

namespace rezirod {

namespace {

// What one job gives, announced in walk order: an image written whole,
// which takes its name, or a diagnostic.
struct Result {
    std::string name;                     // of the image, when `staged`
    std::string line;                     // else the diagnostic
    std::unique_ptr<StagedImage> staged;  // the image, to take its name when announced
    bool Staged() const { return staged != nullptr; }
};

// One piece of the walk, handed out by the walker in walk order; its place
// in that order, whether it read its bytes, and what it gave are kept by
// the delivery (container/ordered_delivery.h).
struct Job {
    enum class Kind {
        kTexture,  // one entry of a chunk whose entries share no byte: its parts are read alone
        kChunk,    // a chunk whose entries share bytes: read whole, its entries converted in
                   // order, in place, on one thread
        kNote,     // the walker's own finding: a diagnostic; nothing is left to do
    };
    Kind kind = Kind::kNote;
    ChunkPlace chunk;
    EntryPlace entry{};           // kTexture
    std::int32_t entryIndex = 0;  // kTexture
    ByteBuffer buffer;            // kChunk: the chunk's buffer, from its hand-out to the job's end
    bool buffered = false;        // kChunk: `buffer` is its own (taken at hand-out or at its start)
    bool running = false;         // a thread has started it and not yet let go of it
    bool takenBack = false;       // taken back while running: its thread lets go of it, to
                                  // start it again
};

using Delivery = OrderedDelivery<Job, Result>;
using Item = Delivery::Item;

// The roles: the walker (the calling thread) checks the chunk heads, learns
// where each chunk's entries lie and hands out jobs in walk order; any
// thread, the walker too when it would otherwise wait, runs jobs: reads,
// converts and stores; the walker delivers, in walk order, each result once
// it is there (AnnounceReady, the one place that renames and prints).
//
// After the stop point (container/extract_pipeline.h, kept by the delivery)
// the walker looks at no further chunk, and no job starts, goes on to its
// next entry or stores an image (Beyond).
class Pipeline {
    using Lock = std::unique_lock<std::mutex>;

public:
    Pipeline(WalkOutput& output, ByteSource& source, const std::string& fileName,
             const PipelineLimits& limits, OutputForm form)
        : m_output(output),
          m_source(source),
          m_fileName(fileName),
          m_limits(limits),
          m_form(form),
          m_walker(form),
          m_chunkBuffers(m_limits) {
        // Had before any other thread runs, while the system has nobody
        // else to serve.
        m_walker.Ready();
    }
    ~Pipeline() { StopWorkers(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The walker; true when every chunk was whole and every image stored.
    bool Walk();

private:
    // Starts workers as jobs are handed out, one for every kJobsPerWorker
    // jobs so far, up to threads − 1: a container without textures needs
    // none, and a few textures are done sooner by a few threads than by many
    // that each first have to make their buffers (measured on 30 textures,
    // all workers started at once: 6 threads 10.4 ms, 12 threads 14.6 ms;
    // 12 threads started this way: 10.9 ms). A system that gives fewer
    // threads leaves more of the work to the walker.
    static constexpr std::uint64_t kJobsPerWorker = 5;
    void StartWorkers(Lock& lock) {
        // At most threads − 1, which a size holds.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
            m_limits.threads - 1, (m_delivery.Next() + kJobsPerWorker - 1) / kJobsPerWorker));
        if (!m_workers.Wanted(wanted)) return;
        lock.unlock();
        m_workers.StartUpTo(wanted, [this] { WorkerLoop(); });
        lock.lock();
    }

    // --- The walker.
    void HandOut(const ChunkPlace& chunk, Lock& lock);
    bool HandOutEntries(const ChunkPlace& chunk, Lock& lock);
    Item& AddJob(Job::Kind kind, const ChunkPlace& chunk);
    void AddNote(const ChunkPlace& chunk, std::string line, bool stops);
    bool Stopped() const { return m_delivery.Stopped(); }
    // The walker's wait: announces what is ready, else runs a job, else
    // sleeps until something changes.
    void WaitAsWalker(Lock& lock) {
        if (AnnounceReady(lock)) return;
        if (TakeJob(m_walker, lock)) return;
        m_walkerCv.wait(lock);
    }

    // --- The workers (and the walker, when it would otherwise wait).
    void WorkerLoop();
    bool TakeJob(Workspace& space, Lock& lock);
    void RunTexture(Item& job, Workspace& space, Lock& lock);
    void RunChunk(Item& job, Workspace& space, Lock& lock);
    bool Store(Item& job, std::int32_t entry, std::span<const std::uint8_t> file, Workspace& space,
               Lock& lock);
    void ReadDone(Item& job, const std::string& line, bool stops);
    void EndJob(Item& job);
    void LetGo(Item& job);
    bool Beyond(const Item& job) const { return m_delivery.Beyond(job); }
    // Waits until `ready`; the walker announces meanwhile.
    template <typename Ready>
    void WaitUntil(Workspace& space, Lock& lock, Ready ready) {
        const bool walker = &space == &m_walker;
        while (!ready()) {
            if (walker && AnnounceReady(lock)) continue;
            (walker ? m_walkerCv : m_workCv).wait(lock);
        }
    }
    void Changed() {
        m_workCv.notify_all();
        m_walkerCv.notify_one();
    }
    void StopWorkers();

    // --- The one place that renames and prints, in walk order.
    bool AnnounceReady(Lock& lock);

    // --- The space rule. Images are written ahead of their turn, and on a
    // disk that fills they would take the space of an earlier one, which a
    // run on one thread stores: so a store that fails for want of space
    // while images after it may be on disk takes those back (TakeBack) and
    // is tried again, and from then on images are stored one at a time, in
    // walk order, as on one thread. What a full disk lets be stored is then
    // the same whatever the thread count.
    void TakeBack(std::uint64_t seq);
    // Since the first failure for space: whether the image of `job` may be
    // stored now, every image before it stored and no other being stored.
    bool StoresAlone(const Item& job) const { return m_delivery.Awaited(job) && m_storing == 0; }

    // The next job to start. Notes are over from their hand-out, and may be
    // announced before their turn to start comes: it is never before the
    // first job in flight.
    std::uint64_t FirstUnstarted() const { return std::max(m_nextStart, m_delivery.First()); }

    WalkOutput& m_output;
    ByteSource& m_source;
    const std::string& m_fileName;
    const PipelineLimits m_limits;
    const OutputForm m_form;
    WorkerThreads m_workers;  // the walker's alone
    Workspace m_walker;       // the walker's own buffers
    bool m_whole = true;      // the walker's alone

    // Shared, under m_mutex. A job's buffer belongs to the one thread that
    // runs it until it ends; a Workspace to its thread.
    std::mutex m_mutex;
    std::condition_variable m_workCv;    // workers: a job, a read over, room for an image
    std::condition_variable m_walkerCv;  // the walker: a result, a chunk buffer, a job
    Delivery m_delivery;                 // the jobs, from hand-out to announcement
    std::uint64_t m_nextStart = 0;       // of the next job to start; jobs start in order
    std::size_t m_storing = 0;           // stores under way, the lock let go
    bool m_oneByOne = false;             // a store failed for want of space (TakeBack)
    ChunkBuffers m_chunkBuffers;
    bool m_closing = false;  // the workers are to end
};

bool Pipeline::Walk() {
    ChunkWalk walk(m_source, m_fileName);
    Lock lock(m_mutex);
    while (!Stopped()) {
        // The walker walks ahead as far as the jobs in flight may reach
        // before it works as one of the threads: walking costs a chunk head
        // and an entry word a texture, and what it hands out starts the
        // workers and gives them their jobs, while a walker that converts
        // holds up every worker that waits for one.
        while (!Stopped() && m_delivery.Held() >= m_limits.inFlight) WaitAsWalker(lock);
        if (Stopped()) break;
        ChunkPlace chunk;
        std::string line;
        lock.unlock();
        const ChunkWalk::Step step = walk.Check(chunk, line);
        // A chunk that could not be held whole is skipped, however its
        // entries lie, as when it is read whole.
        const bool held = step != ChunkWalk::Step::kChunk ||
                          ChunkWalk::Holdable(chunk, line) == ChunkWalk::Step::kChunk;
        lock.lock();
        if (step == ChunkWalk::Step::kEnd) break;
        if (step == ChunkWalk::Step::kChunk && !held) {
            AddNote(chunk, std::move(line), false);
        } else if (step == ChunkWalk::Step::kChunk) {
            HandOut(chunk, lock);
            StartWorkers(lock);
        } else {
            chunk.index = walk.Index();
            AddNote(chunk, std::move(line), true);
        }
        AnnounceReady(lock);
    }
    while (!m_delivery.Empty()) WaitAsWalker(lock);
    return m_whole;
}

// A chunk whose entries share no byte is handed out entry by entry, each
// entry read on the thread that converts it; one without entries costs no
// job. A chunk whose entries share bytes is read whole and converted in
// order, as converting in place means.
void Pipeline::HandOut(const ChunkPlace& chunk, Lock& lock) {
    if (HandOutEntries(chunk, lock)) return;
    // Once jobs may be taken back, a chunk job takes its buffer when it
    // starts, so that one started again never waits for a buffer that a later
    // job holds.
    while (!Stopped() && !m_oneByOne && !m_chunkBuffers.Available(chunk.length)) WaitAsWalker(lock);
    if (Stopped()) return;
    Item& job = AddJob(Job::Kind::kChunk, chunk);
    if (!m_oneByOne) {
        job.buffer = m_chunkBuffers.Take(chunk.length);
        job.buffered = true;
    }
    Changed();
}

// Walks the entries of `chunk`, reading each word from the source, and,
// when no two entries share a byte, hands them out; false, handing out
// nothing, when two do.
bool Pipeline::HandOutEntries(const ChunkPlace& chunk, Lock& lock) {
    lock.unlock();
    EntryWalk walk(chunk.length, chunk.index);
    EntriesApart parts;
    std::vector<std::pair<std::int32_t, EntryPlace>> entries;
    std::string line;
    bool stops = false;  // a word could not be read
    bool apart = true;
    for (;;) {
        const std::optional<std::uint64_t> at = walk.NextWordAt();
        if (!at) break;
        if (!parts.AddWord(*at)) {
            apart = false;
            break;
        }
        std::uint32_t word = 0;
        if (!ReadEntryWord(m_source, m_fileName, chunk, *at, word, line)) {
            stops = true;
            break;
        }
        EntryPlace place{};
        const EntryWalk::Step step = walk.Place(word, place, line);
        if (step != EntryWalk::Step::kEntry) break;
        // The chunk has textures: it will be read, in pieces.
        if (entries.empty()) m_source.WillRead(chunk.offset, chunk.length);
        if (!parts.AddParts(place)) {
            apart = false;
            break;
        }
        entries.emplace_back(walk.Index(), place);
    }
    lock.lock();
    if (!apart) return false;
    for (const auto& [index, place] : entries) {
        while (!Stopped() && m_delivery.Held() >= m_limits.inFlight) WaitAsWalker(lock);
        if (Stopped()) return true;
        Item& job = AddJob(Job::Kind::kTexture, chunk);
        job.entryIndex = index;
        job.entry = place;
        Changed();
    }
    if (!line.empty()) AddNote(chunk, std::move(line), stops);
    return true;
}

Item& Pipeline::AddJob(Job::Kind kind, const ChunkPlace& chunk) {
    Job job;
    job.kind = kind;
    job.chunk = chunk;
    return m_delivery.Add(std::move(job));
}

// A diagnostic of the walker's, in its place in walk order.
void Pipeline::AddNote(const ChunkPlace& chunk, std::string line, bool stops) {
    Item& job = AddJob(Job::Kind::kNote, chunk);
    ReadDone(job, line, stops);
    EndJob(job);
}

void Pipeline::WorkerLoop() {
    Workspace space(m_form);
    if (space.Ready()) space.Touch();
    Lock lock(m_mutex);
    for (;;) {
        if (TakeJob(space, lock)) continue;
        if (m_closing) return;
        m_workCv.wait(lock);
    }
}

void Pipeline::StopWorkers() { m_workers.Stop(m_mutex, m_closing, m_workCv); }

// Starts the next job in walk order and runs it; false when there is none,
// or when as many images as allowed wait for their names: then only the job
// that the announcements wait for may start, which never waits for room, so
// the run always moves on. Called and returns with the lock held, which it
// lets go while it works.
bool Pipeline::TakeJob(Workspace& space, Lock& lock) {
    m_nextStart = FirstUnstarted();
    Item* job = m_delivery.At(m_nextStart);
    if (job == nullptr) return false;
    // Over since its hand-out (a note), or kept when later ones were taken back.
    if (job->kind == Job::Kind::kNote || job->Over()) {
        ++m_nextStart;
        return true;
    }
    if (job->running) return false;  // taken back, and its thread has not let go yet
    const bool beyond = Beyond(*job);
    if (!beyond && m_delivery.Staged() >= m_limits.staged && !m_delivery.Awaited(*job))
        return false;
    if (!beyond && job->kind == Job::Kind::kChunk && !job->buffered) {
        if (!m_chunkBuffers.Available(job->chunk.length)) return false;
        job->buffer = m_chunkBuffers.Take(job->chunk.length);
        job->buffered = true;
    }
    ++m_nextStart;
    job->running = true;
    if (beyond) {
        if (job->buffered) {
            const std::uint64_t counted = job->buffer.capacity();
            m_chunkBuffers.Return(std::move(job->buffer), counted);
            job->buffered = false;
        }
        m_delivery.Read(*job, false);
        EndJob(*job);
    } else if (job->kind == Job::Kind::kTexture) {
        RunTexture(*job, space, lock);
    } else {
        RunChunk(*job, space, lock);
    }
    return true;
}

// Reads the entry's parts, converts them and stores the image, on this
// thread, while they are in its cache.
void Pipeline::RunTexture(Item& job, Workspace& space, Lock& lock) {
    lock.unlock();
    std::string line;
    bool made = space.Ready();
    EntryPlace inParts{};
    const bool read = !made || ReadEntryParts(m_source, m_fileName, job.chunk, job.entry,
                                              space.Parts(), inParts, line);
    lock.lock();
    if (job.takenBack) {
        LetGo(job);
        return;
    }
    if (!read) {
        ReadDone(job, line, true);
        EndJob(job);
        return;
    }
    ReadDone(job, {}, false);
    lock.unlock();
    std::span<const std::uint8_t> file;
    if (made) file = space.MakeImage(space.Parts(), inParts);
    lock.lock();
    if (Store(job, job.entryIndex, file, space, lock))
        EndJob(job);
    else
        LetGo(job);
}

// Reads a chunk whole and converts its entries one after the other, in
// place: each sees the chunk as the ones before it left it.
void Pipeline::RunChunk(Item& job, Workspace& space, Lock& lock) {
    ByteBuffer buffer = std::move(job.buffer);
    job.buffered = false;
    const std::uint64_t counted = buffer.capacity();
    lock.unlock();
    std::string line;
    const ChunkWalk::Step step = ChunkWalk::Read(m_source, m_fileName, job.chunk, buffer, line);
    lock.lock();
    if (!job.takenBack) ReadDone(job, line, step == ChunkWalk::Step::kDamaged);
    if (step == ChunkWalk::Step::kChunk && !job.takenBack) {
        EntryWalk walk(buffer.span(), job.chunk.index);
        for (;;) {
            // Room for one more image waiting for its name; past the bound,
            // only the entry that the announcements wait for goes on.
            WaitUntil(space, lock, [&] {
                return Beyond(job) || job.takenBack || m_delivery.Staged() < m_limits.staged ||
                       (m_delivery.Awaited(job) && !job.HoldsResults());
            });
            if (Beyond(job) || job.takenBack) break;
            lock.unlock();
            EntryPlace place{};
            const EntryWalk::Step entry = walk.Next(place, line);
            const bool made = entry == EntryWalk::Step::kEntry && space.Ready();
            std::span<const std::uint8_t> file;
            if (made) file = space.MakeImage(buffer.span(), place);
            lock.lock();
            if (entry == EntryWalk::Step::kEnd || job.takenBack) break;
            if (entry == EntryWalk::Step::kDamaged) {
                m_delivery.Put(job, {{}, std::move(line), nullptr});
                break;
            }
            if (!Store(job, walk.Index(), file, space, lock)) break;
        }
    }
    m_chunkBuffers.Return(std::move(buffer), counted);
    if (job.takenBack)
        LetGo(job);
    else
        EndJob(job);
}

// The job read its bytes (or could not: `line`, which ends the walk when
// `stops`, else lets it go on).
void Pipeline::ReadDone(Item& job, const std::string& line, bool stops) {
    if (!line.empty()) m_delivery.Put(job, {{}, line, nullptr});
    m_delivery.Read(job, stops);
    Changed();
}

void Pipeline::EndJob(Item& job) {
    job.running = false;
    m_delivery.End(job);
    Changed();
}

// The thread that ran a job taken back lets go of it: it starts again in
// its turn, or, beyond the end of the walk, is over.
void Pipeline::LetGo(Item& job) {
    job.running = false;
    job.takenBack = false;
    if (Beyond(job)) m_delivery.End(job);
    Changed();
}

// Stores the image of `entry` (`file`: made by this thread, in the run's
// form; empty when no memory could be had for it) once the delivery has decided it
// (its job and every job before it have read their bytes, so that a read
// that fails stops the walk before any later file exists, not even for a
// moment), and, once a store has failed for want of space, in its turn
// alone. False when the job was taken back meanwhile: what it made is thrown
// away, and its thread lets go of it.
bool Pipeline::Store(Item& job, std::int32_t entry, std::span<const std::uint8_t> file,
                     Workspace& space, Lock& lock) {
    const std::string name = OutputFileName(job.chunk.index, entry, m_form);
    for (;;) {
        WaitUntil(space, lock, [&] {
            return job.takenBack || Beyond(job) ||
                   (m_delivery.ReadThrough(job) && (!m_oneByOne || StoresAlone(job)));
        });
        if (job.takenBack) return false;
        if (Beyond(job)) return true;
        // No image after it is on disk: a store for space taken back from a
        // later job leaves earlier images written ahead of this one.
        const bool alone = m_oneByOne && !m_delivery.StagedAfter(job);
        ++m_storing;
        lock.unlock();
        Result result;
        bool noSpace = false;
        if (!file.empty()) {
            std::string reason;
            result.staged = m_output.TryStageImage(name, file, reason, noSpace);
            if (result.staged)
                result.name = name;
            else
                result.line = CannotWriteLine(name, reason);
        } else {
            result.line = EntryNoMemoryLine(job.chunk.index, entry);
        }
        lock.lock();
        --m_storing;
        if (m_oneByOne) Changed();  // a store in its turn may wait for this one to end
        // What is thrown away goes here, with the lock held, so that no store
        // in its turn begins before its space is given back.
        if (job.takenBack) return false;
        if (Beyond(job)) return true;
        if (!result.staged && noSpace && !alone) {
            TakeBack(job.Seq());
            continue;  // tried again in its turn, alone
        }
        m_delivery.Put(job, std::move(result));
        Changed();
        return true;
    }
}

// Every job after `seq` that has started and may have an image on disk is
// taken back: its images are thrown away (their temporaries removed, which
// gives their space back), a thread that runs it lets go of it, and it
// starts again in its turn (reading its bytes again). A job over with no
// image staged keeps what it gave. Unstarted chunk jobs give their buffers
// back, to take them again when they start. Called with the lock held.
void Pipeline::TakeBack(std::uint64_t seq) {
    m_oneByOne = true;
    m_delivery.ForEachAfter(seq, [&](Item& job) {
        if (Beyond(job) || job.kind == Job::Kind::kNote || (job.Over() && !job.HoldsStaged()))
            return;
        if (job.Seq() >= m_nextStart) {  // not started
            if (job.buffered) {
                const std::uint64_t counted = job.buffer.capacity();
                m_chunkBuffers.Return(std::move(job.buffer), counted);
                job.buffered = false;
            }
            return;
        }
        m_delivery.Reopen(job);
        if (job.running) job.takenBack = true;
    });
    m_nextStart = std::min(m_nextStart, seq + 1);
    Changed();
}

// Renames one image onto its name and prints the name, or gives the
// diagnostic; false for a diagnostic.
bool Announce(WalkOutput& output, Result& r) {
    std::string reason;
    if (r.staged && !r.staged->Commit(reason)) r.line = CannotWriteLine(r.name, reason);
    r.staged.reset();
    if (!r.line.empty()) {
        output.Diagnose(r.line);
        return false;
    }
    output.Print(WrittenText(r.name));
    return true;
}

// Announces, in walk order, every result that is there up to the first
// still to come; true when there was anything to do. The output is called
// with the lock let go, so that a slow standard output holds up no worker.
bool Pipeline::AnnounceReady(Lock& lock) {
    const Delivered delivered = m_delivery.Deliver(lock, [this](Result& r) {
        if (!Announce(m_output, r)) m_whole = false;
    });
    if (delivered == Delivered::kResults) Changed();  // room for images, and jobs over
    return delivered != Delivered::kNothing;
}

}  // namespace

bool ExtractAll(ByteSource& source, const std::string& fileName, WalkOutput& output,
                unsigned threads, OutputForm form) {
    Pipeline pipeline(output, source, fileName, PipelineLimits::For(threads), form);
    return pipeline.Walk();
}

}  // namespace rezirod
