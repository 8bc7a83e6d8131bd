#include "container/extract_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "container/byte_range.h"
#include "container/entry_convert.h"
#include "container/pipeline_memory.h"
#include "container/messages.h"
#include "container/walk_steps.h"
#include "dds/dds_maker.h"
#include "platform/byte_buffer.h"

namespace rezirod {

namespace {

// What one job gives, announced in walk order: an image written whole,
// which takes its name, or a diagnostic.
struct Result {
    std::int32_t entry = 0;
    std::string line;                     // the diagnostic; empty when the image was staged
    std::unique_ptr<StagedImage> staged;  // the image, to take its name when announced
};

// One piece of the walk, handed out by the walker in walk order.
struct Job {
    enum class Kind {
        kTexture,  // one entry of a chunk whose entries share no byte: its parts are read alone
        kChunk,    // a chunk whose entries share bytes: read whole, its entries converted in
                   // order, in place, on one thread
        kNote,     // the walker's own finding: a diagnostic; nothing is left to do
    };
    Kind kind = Kind::kNote;
    std::uint64_t seq = 0;  // its place in walk order, counted from 0
    ChunkPlace chunk;
    EntryPlace entry{};          // kTexture
    std::int32_t entryIndex = 0;  // kTexture
    ByteBuffer buffer;            // kChunk: the chunk's buffer, from its hand-out to the job's end
    bool buffered = false;        // kChunk: `buffer` is its own (taken at hand-out or at its start)
    bool read = false;            // its bytes were read (or it needs none)
    bool running = false;         // a thread has started it and not yet let go of it
    bool takenBack = false;       // taken back while running: its thread lets go of it, to
                                  // start it again
    bool over = false;            // no result is to come
    std::deque<Result> results;   // appended in entry order
};

// The roles: the walker (the calling thread) checks the chunk heads, learns
// where each chunk's entries lie and hands out jobs in walk order; any
// thread, the walker too when it would otherwise wait, runs jobs: reads,
// converts and stores; the walker announces, in walk order, each result
// once it is there (AnnounceReady, the one place that renames and prints).
class Pipeline {
    using Lock = std::unique_lock<std::mutex>;

public:
    Pipeline(WalkOutput& output, ByteSource& source, const std::string& fileName,
             const PipelineLimits& limits)
        : m_output(output), m_source(source), m_fileName(fileName), m_limits(limits),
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
        const std::uint64_t wanted =
            std::min<std::uint64_t>(m_limits.threads - 1, (m_nextSeq + kJobsPerWorker - 1) /
                                                              kJobsPerWorker);
        if (m_workersRefused || m_workers.size() >= wanted) return;
        lock.unlock();
        while (m_workers.size() < wanted) {
            try {
                m_workers.emplace_back([this] { WorkerLoop(); });
            } catch (const std::system_error&) {
                m_workersRefused = true;
                break;
            }
        }
        lock.lock();
    }

    static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

    // --- The walker.
    void HandOut(const ChunkPlace& chunk, Lock& lock);
    bool HandOutEntries(const ChunkPlace& chunk, Lock& lock);
    Job& AddJob(Job::Kind kind, const ChunkPlace& chunk);
    void AddNote(const ChunkPlace& chunk, std::int32_t entry, std::string line, bool stops);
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
    void RunTexture(Job& job, Workspace& space, Lock& lock);
    void RunChunk(Job& job, Workspace& space, Lock& lock);
    bool Store(Job& job, std::int32_t entry, bool made, Workspace& space, Lock& lock);
    void ReadDone(Job& job, const std::string& line, bool stops);
    void EndJob(Job& job);
    void LetGo(Job& job);
    // Waits until `ready`; the walker announces meanwhile.
    template <typename Ready>
    void WaitUntil(Workspace& space, Lock& lock, Ready ready) {
        while (!ready()) {
            if (&space == &m_walker && AnnounceReady(lock)) continue;
            (&space == &m_walker ? m_walkerCv : m_workCv).wait(lock);
        }
    }
    void Changed() {
        m_workCv.notify_all();
        m_walkerCv.notify_one();
    }
    void StopWorkers();

    // --- The one place that renames and prints, in walk order.
    bool AnnounceReady(Lock& lock);

    // --- The stop rule. The walk ends at the first job that could not read
    // its bytes, or at the first chunk whose head does not fit: that job's
    // diagnostic is the last thing announced; no job after it starts or
    // stores an image, what such a job made is thrown away, and the walker
    // looks at no further chunk.
    void StopAt(std::uint64_t seq) { m_stopAt = std::min(m_stopAt, seq); }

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
    bool StoresAlone(const Job& job) const { return Awaited(job) && m_storing == 0; }
    // Whether a job after `job` holds an image staged.
    bool ImagesAfter(const Job& job) const {
        bool after = false;
        for (const auto& j : m_jobs) {
            if (after && HoldsImage(*j)) return true;
            after = after || j.get() == &job;
        }
        return false;
    }
    static bool HoldsImage(const Job& job) {
        return std::any_of(job.results.begin(), job.results.end(),
                           [](const Result& r) { return r.staged != nullptr; });
    }
    bool Stopped() const { return m_stopAt != kNone; }
    bool Beyond(const Job& job) const { return job.seq > m_stopAt; }
    // An image is stored only once every job before its own has read its
    // bytes, so that a read that fails stops the walk before any later file
    // exists, not even for a moment.
    bool StoreDecided(const Job& job) const { return m_firstUnread > job.seq || Beyond(job); }
    void AdvanceFirstUnread() {
        // Every job let go of was read.
        m_firstUnread = std::max(m_firstUnread, m_jobs.empty() ? m_nextSeq : m_jobs.front()->seq);
        for (const Job* j = JobAt(m_firstUnread); j != nullptr && j->read; j = JobAt(m_firstUnread))
            ++m_firstUnread;
    }

    // Whether every job before `job` is over: then the announcements wait
    // for it alone.
    bool Awaited(const Job& job) const {
        for (const auto& j : m_jobs) {
            if (j.get() == &job) return true;
            if (!j->over) return false;
        }
        return true;
    }
    // The next job to start. Notes are over from their hand-out, and may be
    // announced before their turn to start comes: it is never before the
    // first job in flight.
    std::uint64_t FirstUnstarted() const {
        return std::max(m_nextStart, m_jobs.empty() ? m_nextSeq : m_jobs.front()->seq);
    }
    Job* JobAt(std::uint64_t seq) {
        if (m_jobs.empty() || seq < m_jobs.front()->seq) return nullptr;
        const std::uint64_t at = seq - m_jobs.front()->seq;
        return at < m_jobs.size() ? m_jobs[static_cast<std::size_t>(at)].get() : nullptr;
    }

    WalkOutput& m_output;
    ByteSource& m_source;
    const std::string& m_fileName;
    const PipelineLimits m_limits;
    std::vector<std::thread> m_workers;  // the walker's alone
    bool m_workersRefused = false;  // the system gave no more threads
    Workspace m_walker;   // the walker's own buffers
    bool m_whole = true;  // the walker's alone

    // Shared, under m_mutex. A job's buffer and results belong to the one
    // thread that runs it until it appends a result or ends; a Workspace to
    // its thread.
    std::mutex m_mutex;
    std::condition_variable m_workCv;    // workers: a job, a read over, room for an image
    std::condition_variable m_walkerCv;  // the walker: a result, a chunk buffer, a job
    std::deque<std::unique_ptr<Job>> m_jobs;  // in walk order, from hand-out to announcement
    std::uint64_t m_nextSeq = 0;              // of the next job handed out
    std::uint64_t m_nextStart = 0;            // of the next job to start; jobs start in order
    std::uint64_t m_firstUnread = 0;          // every job before it has read its bytes
    std::uint64_t m_stopAt = kNone;           // the job that ends the walk
    std::size_t m_staged = 0;                 // images staged that do not have their names yet
    std::size_t m_storing = 0;                // stores under way, the lock let go
    bool m_oneByOne = false;                  // a store failed for want of space (TakeBack)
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
        while (!Stopped() && m_jobs.size() >= m_limits.inFlight) WaitAsWalker(lock);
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
            AddNote(chunk, 0, std::move(line), false);
        } else if (step == ChunkWalk::Step::kChunk) {
            HandOut(chunk, lock);
            StartWorkers(lock);
        } else {
            chunk.index = walk.Index();
            AddNote(chunk, 0, std::move(line), true);
        }
        AnnounceReady(lock);
    }
    while (!m_jobs.empty()) WaitAsWalker(lock);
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
    while (!Stopped() && !m_oneByOne && !m_chunkBuffers.Available(chunk.length))
        WaitAsWalker(lock);
    if (Stopped()) return;
    Job& job = AddJob(Job::Kind::kChunk, chunk);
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
        while (!Stopped() && m_jobs.size() >= m_limits.inFlight) WaitAsWalker(lock);
        if (Stopped()) return true;
        Job& job = AddJob(Job::Kind::kTexture, chunk);
        job.entryIndex = index;
        job.entry = place;
        Changed();
    }
    if (!line.empty()) AddNote(chunk, walk.Index(), std::move(line), stops);
    return true;
}

Job& Pipeline::AddJob(Job::Kind kind, const ChunkPlace& chunk) {
    auto job = std::make_unique<Job>();
    job->kind = kind;
    job->seq = m_nextSeq++;
    job->chunk = chunk;
    m_jobs.push_back(std::move(job));
    AdvanceFirstUnread();
    return *m_jobs.back();
}

// A diagnostic of the walker's, in its place in walk order.
void Pipeline::AddNote(const ChunkPlace& chunk, std::int32_t entry, std::string line,
                       bool stops) {
    Job& job = AddJob(Job::Kind::kNote, chunk);
    job.entryIndex = entry;
    ReadDone(job, line, stops);
    EndJob(job);
}

void Pipeline::WorkerLoop() {
    Workspace space;
    if (space.Ready()) space.Touch();
    Lock lock(m_mutex);
    for (;;) {
        if (TakeJob(space, lock)) continue;
        if (m_closing) return;
        m_workCv.wait(lock);
    }
}

void Pipeline::StopWorkers() {
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_closing = true;
    }
    m_workCv.notify_all();
    for (std::thread& t : m_workers) t.join();
    m_workers.clear();
}

// Starts the next job in walk order and runs it; false when there is none,
// or when as many images as allowed wait for their names: then only the job
// that the announcements wait for may start, which never waits for room, so
// the run always moves on. Called and returns with the lock held, which it
// lets go while it works.
bool Pipeline::TakeJob(Workspace& space, Lock& lock) {
    m_nextStart = FirstUnstarted();
    Job* job = JobAt(m_nextStart);
    if (job == nullptr) return false;
    // Over since its hand-out (a note), or kept when later ones were taken back.
    if (job->kind == Job::Kind::kNote || job->over) {
        ++m_nextStart;
        return true;
    }
    if (job->running) return false;  // taken back, and its thread has not let go yet
    if (!Beyond(*job) && m_staged >= m_limits.staged && !Awaited(*job)) return false;
    if (!Beyond(*job) && job->kind == Job::Kind::kChunk && !job->buffered) {
        if (!m_chunkBuffers.Available(job->chunk.length)) return false;
        job->buffer = m_chunkBuffers.Take(job->chunk.length);
        job->buffered = true;
    }
    ++m_nextStart;
    job->running = true;
    if (Beyond(*job)) {
        if (job->buffered) {
            const std::uint64_t counted = job->buffer.capacity();
            m_chunkBuffers.Return(std::move(job->buffer), counted);
            job->buffered = false;
        }
        job->read = true;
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
void Pipeline::RunTexture(Job& job, Workspace& space, Lock& lock) {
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
    // The pixels are expanded straight into the image, after its header.
    if (made)
        ConvertEntry(space.Parts(), inParts, CDdsMaker::StartImage(space.Image()));
    lock.lock();
    if (Store(job, job.entryIndex, made, space, lock))
        EndJob(job);
    else
        LetGo(job);
}

// Reads a chunk whole and converts its entries one after the other, in
// place: each sees the chunk as the ones before it left it.
void Pipeline::RunChunk(Job& job, Workspace& space, Lock& lock) {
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
                return Beyond(job) || job.takenBack || m_staged < m_limits.staged ||
                       (Awaited(job) && job.results.empty());
            });
            if (Beyond(job) || job.takenBack) break;
            lock.unlock();
            EntryPlace place{};
            const EntryWalk::Step entry = walk.Next(place, line);
            const bool made = entry == EntryWalk::Step::kEntry && space.Ready();
            if (made)
                ConvertEntry(buffer.span(), place,
                             CDdsMaker::StartImage(space.Image()));
            lock.lock();
            if (entry == EntryWalk::Step::kEnd || job.takenBack) break;
            if (entry == EntryWalk::Step::kDamaged) {
                job.results.push_back({walk.Index(), std::move(line), nullptr});
                break;
            }
            if (!Store(job, walk.Index(), made, space, lock)) break;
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
void Pipeline::ReadDone(Job& job, const std::string& line, bool stops) {
    job.read = true;
    if (!line.empty()) job.results.push_back({job.entryIndex, line, nullptr});
    if (stops) StopAt(job.seq);
    AdvanceFirstUnread();
    Changed();
}

void Pipeline::EndJob(Job& job) {
    job.running = false;
    job.over = true;
    Changed();
}

// The thread that ran a job taken back lets go of it: it starts again in
// its turn, or, beyond the end of the walk, is over.
void Pipeline::LetGo(Job& job) {
    job.running = false;
    job.takenBack = false;
    if (Beyond(job)) job.over = true;
    Changed();
}

// Stores the image of `entry` (made: converted into this thread's image,
// else no memory could be had for it) once the stop rule allows, and, once
// a store has failed for want of space, in its turn alone. False when the
// job was taken back meanwhile: what it made is thrown away, and its thread
// lets go of it.
bool Pipeline::Store(Job& job, std::int32_t entry, bool made, Workspace& space, Lock& lock) {
    const std::string name = OutputFileName(job.chunk.index, entry);
    for (;;) {
        WaitUntil(space, lock, [&] {
            return job.takenBack || Beyond(job) ||
                   (StoreDecided(job) && (!m_oneByOne || StoresAlone(job)));
        });
        if (job.takenBack) return false;
        if (Beyond(job)) return true;
        // No image after it is on disk: a store for space taken back from a
        // later job leaves earlier images written ahead of this one.
        const bool alone = m_oneByOne && !ImagesAfter(job);
        ++m_storing;
        lock.unlock();
        std::string line;
        std::unique_ptr<StagedImage> staged;
        bool noSpace = false;
        if (made) {
            std::string reason;
            staged = m_output.TryStageImage(name, space.Image(), reason, noSpace);
            if (!staged) line = CannotWriteLine(name, reason);
        } else {
            line = EntryNoMemoryLine(job.chunk.index, entry);
        }
        lock.lock();
        --m_storing;
        if (m_oneByOne) Changed();  // a store in its turn may wait for this one to end
        // What is thrown away goes here, with the lock held, so that no store
        // in its turn begins before its space is given back.
        if (job.takenBack) return false;
        if (Beyond(job)) return true;
        if (!staged && noSpace && !alone) {
            TakeBack(job.seq);
            continue;  // tried again in its turn, alone
        }
        if (staged) ++m_staged;
        job.results.push_back({entry, std::move(line), std::move(staged)});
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
    for (const auto& j : m_jobs) {
        Job& job = *j;
        if (job.seq <= seq || Beyond(job) || job.kind == Job::Kind::kNote ||
            (job.over && !HoldsImage(job)))
            continue;
        if (job.seq >= m_nextStart) {  // not started
            if (job.buffered) {
                const std::uint64_t counted = job.buffer.capacity();
                m_chunkBuffers.Return(std::move(job.buffer), counted);
                job.buffered = false;
            }
            continue;
        }
        for (const Result& r : job.results)
            if (r.staged) --m_staged;
        job.results.clear();
        if (job.running)
            job.takenBack = true;
        else
            job.over = false;
    }
    m_nextStart = std::min(m_nextStart, seq + 1);
    Changed();
}

// One announcement: a name or a diagnostic; with a staged image, the image
// takes its name first.
struct Announcement {
    std::string name;  // of the image, when `staged`
    std::string line;  // else the diagnostic
    std::unique_ptr<StagedImage> staged;
};

// Renames one image onto its name and prints the name, or gives the
// diagnostic; false for a diagnostic.
bool Deliver(WalkOutput& output, Announcement& a) {
    std::string reason;
    if (a.staged && !a.staged->Commit(reason)) a.line = CannotWriteLine(a.name, reason);
    a.staged.reset();
    if (!a.line.empty()) {
        output.Diagnose(a.line);
        return false;
    }
    output.Print(WrittenText(a.name));
    return true;
}

// Announces, in walk order, every result that is there up to the first
// still to come, and lets go of the jobs wholly announced; true when there
// was anything to do. What lies beyond the end of the walk is thrown away
// once no thread runs it. The output is called with the lock let go, so
// that a slow standard output holds up no worker.
bool Pipeline::AnnounceReady(Lock& lock) {
    std::vector<Announcement> ready;
    std::size_t naming = 0;
    const std::size_t jobs = m_jobs.size();
    while (!m_jobs.empty()) {
        Job& job = *m_jobs.front();
        if (Beyond(job)) {
            if (!job.over) break;
            for (const Result& r : job.results)
                if (r.staged) --m_staged;
            m_jobs.pop_front();
            continue;
        }
        for (; !job.results.empty(); job.results.pop_front()) {
            Result& r = job.results.front();
            if (r.staged) {
                ++naming;
                ready.push_back({OutputFileName(job.chunk.index, r.entry), {}, std::move(r.staged)});
            } else {
                ready.push_back({{}, std::move(r.line), nullptr});
            }
        }
        if (!job.over) break;
        m_jobs.pop_front();
    }
    if (ready.empty()) return m_jobs.size() != jobs;
    lock.unlock();
    for (Announcement& a : ready)
        if (!Deliver(m_output, a)) m_whole = false;
    lock.lock();
    // Counted until they have their names, so that the bound holds for the
    // images being renamed too.
    m_staged -= naming;
    Changed();
    return true;
}

}  // namespace

bool ExtractAll(ByteSource& source, const std::string& fileName, WalkOutput& output,
                unsigned threads) {
    Pipeline pipeline(output, source, fileName, PipelineLimits::For(threads));
    return pipeline.Walk();
}

}  // namespace rezirod
