#include "container/extract_pipeline.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "container/byte_range.h"
#include "container/entry_convert.h"
#include "container/messages.h"
#include "container/walk_steps.h"
#include "dds/dds_maker.h"
#include "platform/byte_buffer.h"

namespace rezirod {

PipelineLimits PipelineLimits::For(unsigned threads) {
    const std::size_t t = threads < 1 ? 1 : threads;
    // Up to one chunk buffer per thread, for containers of small chunks. But
    // memory touched for the first time costs a fault and a cleared page for
    // every 4 KiB (on a virtual machine often a fault of the host's too),
    // dear while other threads write, so together they hold no more than
    // 1.5 MiB a thread, about six textures' worth: three chunks of a dozen
    // textures keep eight threads busy. Two are always allowed, so that one
    // chunk is read while another is converted. (Measured on 8 threads: one
    // buffer per thread took 10 % longer on chunks of 7 to 13 textures; three
    // buffers whatever the chunks, twice as long on chunks of one texture.)
    // One image per thread: each converts an entry into its image and
    // stores it.
    // Images written but waiting for an earlier one before they take their
    // names: they cost no memory (they are files), but each holds a place in
    // the table of open temporaries (1,024 places; one more for each thread's
    // file in writing, and a few past the bound, see RunEntry). Fewer than 16
    // per thread held the workers up while the walk's thread was busy.
    return PipelineLimits{static_cast<unsigned>(t),          t, t * kChunkBytesPerThread, t, 4 * t,
                          std::min<std::size_t>(16 * t, 256)};
}

std::uint64_t PipelineLimits::BufferBound(std::uint64_t largestChunk) const {
    const std::uint64_t chunkBuffers = std::min<std::uint64_t>(
        chunks * largestChunk, std::max<std::uint64_t>(chunkBytes, 2 * largestChunk));
    return chunkBuffers + images * kDdsFileSize;
}

namespace {

// What became of one entry, announced in entry order once `done`.
struct EntryResult {
    std::int32_t entry = 0;
    bool done = false;
    std::string line;                     // the diagnostic; empty when the image was staged
    std::unique_ptr<StagedImage> staged;  // the image, to take its name when announced
};

// One step of the chunk walk, from its check to its last announcement.
struct ChunkRecord {
    enum class State {
        kReading,      // checked, its read to come
        kRead,         // read whole: its entries are walked
        kSkipped,      // no buffer could be had: the walk goes on
        kReadFailed,   // the read failed: the walk stops here
        kHeadDamaged,  // the check failed: the walk stops here
        kDropped,      // read after an earlier chunk failed to be: nothing of it counts
    };
    ChunkPlace place;
    State state = State::kReading;
    std::string walkLine;             // the chunk walk's diagnostic
    ByteBuffer chunk;                 // from the check until its entries are walked and converted
    std::uint64_t held = 0;           // the size of `chunk` as counted in Pipeline::m_heldBytes
    std::deque<EntryResult> entries;  // appended in entry order by its entry walk
    bool walked = false;              // no entry is to come
    std::size_t converting = 0;       // entries handed on whose conversion is not over
    std::string endLine;              // the entry walk's diagnostic, after the last entry
    std::int32_t index() const { return place.index; }
};

// One entry to convert and store; `result` stays put, as a deque keeps its
// elements where they are.
struct EntryJob {
    ChunkRecord* record;
    EntryResult* result;
    EntryPlace place;
};

// One announcement: text for standard output, or a diagnostic line; with a
// staged image, the image takes its name first and the text is that name.
struct Announcement {
    bool diagnostic;
    std::string text;
    std::unique_ptr<StagedImage> staged = nullptr;
};

constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();

class Pipeline {
public:
    Pipeline(WalkOutput& output, ByteSource& source, const std::string& fileName,
             const PipelineLimits& limits)
        : m_output(output), m_source(source), m_fileName(fileName), m_limits(limits) {
        m_freeChunks.resize(limits.chunks);
        // The images are had before any other thread runs, while the system
        // has nobody else to serve; one that cannot be had now is tried again
        // when it is used.
        m_freeImages.resize(limits.images);
        for (ByteBuffer& image : m_freeImages) image.Reserve(kDdsFileSize);
    }
    ~Pipeline() { StopWorkers(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Starts up to threads − 1 workers; a system that gives fewer leaves more
    // of the work to the calling thread.
    void StartWorkers() {
        for (unsigned i = 1; i < m_limits.threads; ++i) {
            try {
                m_workers.emplace_back([this] { WorkerLoop(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    bool Walk();

private:
    using Lock = std::unique_lock<std::mutex>;
    using State = ChunkRecord::State;

    void StopWorkers() {
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
        }
        m_workCv.notify_all();
        for (std::thread& t : m_workers) t.join();
        m_workers.clear();
    }

    void WorkerLoop() {
        Lock lock(m_mutex);
        TouchAnImage(lock);
        for (;;) {
            if (RunJob(lock)) continue;
            if (m_stop) return;
            m_workCv.wait(lock);
        }
    }

    // A thread that has just started has nothing to do until the first chunk
    // is read, so it spends that time faulting in the pages of one image not
    // yet used, which the first conversions then find ready (the first touch
    // of memory is dear while other threads fault theirs in: measured, 3-5 %
    // of a whole run). Untouched images are the last of the free list, which
    // is taken from the end, so a touched one goes to the front.
    void TouchAnImage(Lock& lock) {
        if (m_freeImages.empty() || m_freeImages.back().empty() || m_touched >= m_limits.images)
            return;
        ++m_touched;
        ByteBuffer image = std::move(m_freeImages.back());
        m_freeImages.pop_back();
        lock.unlock();
        constexpr std::size_t kPage = 4096;
        for (std::size_t at = 0; at < image.size(); at += kPage) image.data()[at] = 0;
        lock.lock();
        m_freeImages.insert(m_freeImages.begin(), std::move(image));
        Changed();
    }

    // The calling thread's wait: announces what is ready, else takes a job,
    // else sleeps until something changes.
    void WaitAsAnnouncer(Lock& lock) {
        if (AnnounceReady(lock)) return;
        if (RunJob(lock)) return;
        m_mainCv.wait(lock);
    }

    // Runs one queued job: a chunk's read, else a chunk's entry walk, else
    // an entry; false when none is queued. Called and returns with the lock
    // held, which it lets go while it works.
    bool RunJob(Lock& lock) {
        if (RunRead(lock)) return true;
        if (!m_walks.empty()) {
            ChunkRecord* record = m_walks.front();
            m_walks.pop_front();
            WalkEntries(*record, lock);
            return true;
        }
        return RunEntry(lock);
    }
    bool RunRead(Lock& lock) {
        if (m_reads.empty()) return false;
        ChunkRecord* record = m_reads.front();
        m_reads.pop_front();
        ReadChunk(*record, lock);
        return true;
    }
    // While as many images as allowed wait for their names, only the entry
    // that the announcements wait for may start: it never waits, so the run
    // always moves on. (While the walk's thread is busy naming a batch, the
    // entries awaited one after the other may pass the bound by a few.)
    bool RunEntry(Lock& lock) {
        if (m_entries.empty()) return false;
        auto job = m_entries.begin();
        if (m_staged >= m_limits.staged) {
            const EntryResult* next = AwaitedEntry();
            job = std::find_if(m_entries.begin(), m_entries.end(),
                               [next](const EntryJob& j) { return j.result == next; });
            if (next == nullptr || job == m_entries.end()) return false;
        }
        const EntryJob taken = *job;
        m_entries.erase(job);
        ConvertAndStore(taken, lock);
        return true;
    }
    const EntryResult* AwaitedEntry() const;

    // Whether a chunk buffer may be had now for a chunk of `length` bytes.
    // Every buffer is at most as large as the largest chunk so far, which
    // it may become.
    bool ChunkBufferFor(std::uint64_t length) const {
        if (m_freeChunks.empty()) return false;
        if (m_limits.chunks - m_freeChunks.size() < 2) return true;
        return m_heldBytes + std::max(m_largestChunk, length) <= m_limits.chunkBytes;
    }
    ByteBuffer TakeChunkBuffer(std::uint64_t length);
    // Takes back the chunk buffer of `record` (in `buffer`: the read may
    // have had to make a new one when none could be had before).
    void ReturnChunkBuffer(ChunkRecord& record, ByteBuffer buffer) {
        m_heldBytes -= record.held;
        record.held = 0;
        m_freeChunks.push_back(std::move(buffer));
    }
    void ReadChunk(ChunkRecord& record, Lock& lock);
    void AdvanceReadThrough();
    void WalkEntries(ChunkRecord& record, Lock& lock);
    void WaitForConversions(ChunkRecord& record, Lock& lock);
    void ConvertAndStore(const EntryJob& job, Lock& lock);
    void ConversionOver(ChunkRecord& record);
    bool AnnounceReady(Lock& lock);

    void Changed() {
        m_workCv.notify_all();
        m_mainCv.notify_one();
    }

    WalkOutput& m_output;
    ByteSource& m_source;
    const std::string& m_fileName;
    const PipelineLimits m_limits;
    std::vector<std::thread> m_workers;

    // Everything below is shared, under m_mutex. A chunk buffer belongs to
    // the one job that reads it, then to its entry walk and the conversions
    // from it; an image to the thread holding it; neither is touched by
    // anyone else meanwhile.
    std::mutex m_mutex;
    std::condition_variable m_workCv;  // workers: a job, a free image, a read or conversion over
    std::condition_variable m_mainCv;  // the calling thread: a result, a free chunk buffer, a job
    bool m_stop = false;
    std::vector<ByteBuffer> m_freeChunks;
    std::vector<ByteBuffer> m_freeImages;
    std::size_t m_touched = 0;                           // images faulted in by TouchAnImage
    std::deque<std::unique_ptr<ChunkRecord>> m_records;  // in walk order
    std::deque<ChunkRecord*> m_reads;                    // chunks checked, to be read
    std::deque<ChunkRecord*> m_walks;                    // chunks read whole, for their entry walk
    std::deque<EntryJob> m_entries;
    std::size_t m_staged = 0;  // images staged that do not have their names yet
    // Every chunk up to this one was read whole (or skipped), so its files
    // may be stored; a file of a later chunk waits, so that a chunk that
    // cannot be read stops the walk before any file of a later one exists.
    std::int32_t m_readThrough = -1;
    std::int32_t m_readFailedAt = kNone;  // the first chunk that could not be read
    bool m_quiet = false;  // the walk has stopped: what is left goes unannounced (calling thread)
    bool m_whole = true;   // read and written by the calling thread only
    std::uint64_t m_largestChunk = 0;  // of those checked so far
    std::uint64_t m_heldBytes = 0;     // in the chunk buffers not free
};

bool Pipeline::Walk() {
    ChunkWalk walk(m_source, m_fileName);
    Lock lock(m_mutex);
    for (;;) {
        while (m_readFailedAt == kNone && m_records.size() >= m_limits.inFlight)
            WaitAsAnnouncer(lock);
        if (m_readFailedAt != kNone) break;  // no chunk after it is looked at
        auto record = std::make_unique<ChunkRecord>();
        std::string line;
        lock.unlock();
        const ChunkWalk::Step step = walk.Check(record->place, line);
        lock.lock();
        if (step == ChunkWalk::Step::kEnd) break;
        const bool fits = step == ChunkWalk::Step::kChunk;
        if (fits) {
            while (m_readFailedAt == kNone && !ChunkBufferFor(record->place.length))
                WaitAsAnnouncer(lock);
            if (m_readFailedAt != kNone) break;
            record->chunk = TakeChunkBuffer(record->place.length);
            record->held = record->chunk.capacity();
            m_heldBytes += record->held;
            m_reads.push_back(record.get());
            Changed();
        } else {
            record->place.index = walk.Index();
            record->state = State::kHeadDamaged;
            record->walkLine = std::move(line);
            record->walked = true;
        }
        m_records.push_back(std::move(record));
        AnnounceReady(lock);
        if (!fits) break;
    }
    while (!m_records.empty()) WaitAsAnnouncer(lock);
    return m_whole;
}

// The free chunk buffer that holds `length` bytes with the least to spare,
// else the largest: a new block costs the system more while other threads
// run than one kept.
ByteBuffer Pipeline::TakeChunkBuffer(std::uint64_t length) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < m_freeChunks.size(); ++i) {
        const std::uint64_t c = m_freeChunks[i].capacity(), b = m_freeChunks[best].capacity();
        if (b >= length ? c >= length && c < b : c > b) best = i;
    }
    ByteBuffer buffer = std::move(m_freeChunks[best]);
    m_freeChunks.erase(m_freeChunks.begin() + static_cast<std::ptrdiff_t>(best));
    m_largestChunk = std::max(m_largestChunk, length);
    if (buffer.capacity() < length && m_largestChunk <= std::numeric_limits<std::size_t>::max())
        buffer.Reserve(static_cast<std::size_t>(m_largestChunk));
    return buffer;
}

// Reads one chunk checked by the walk, on any thread.
void Pipeline::ReadChunk(ChunkRecord& record, Lock& lock) {
    ByteBuffer buffer = std::move(record.chunk);
    lock.unlock();
    std::string line;
    const ChunkWalk::Step step = ChunkWalk::Read(m_source, m_fileName, record.place, buffer, line);
    lock.lock();
    if (m_readFailedAt < record.index()) {
        record.state = State::kDropped;
    } else if (step == ChunkWalk::Step::kChunk) {
        record.state = State::kRead;
        record.chunk = std::move(buffer);
        m_walks.push_back(&record);
    } else {
        record.state = step == ChunkWalk::Step::kSkipped ? State::kSkipped : State::kReadFailed;
        record.walkLine = std::move(line);
        if (record.state == State::kReadFailed)
            m_readFailedAt = std::min(m_readFailedAt, record.index());
    }
    if (record.state != State::kRead) {
        ReturnChunkBuffer(record, std::move(buffer));
        record.walked = true;
    }
    AdvanceReadThrough();
    Changed();
}

void Pipeline::AdvanceReadThrough() {
    for (const auto& r : m_records) {
        if (r->state == State::kReading || r->state == State::kReadFailed) {
            m_readThrough = std::max(m_readThrough, r->index() - 1);
            return;
        }
    }
    if (!m_records.empty()) m_readThrough = std::max(m_readThrough, m_records.back()->index());
}

// The entry walk of one chunk, which hands each entry on to be converted.
// Entries whose bytes lie apart are converted at once on any threads; an
// entry word or an entry that meets the bytes of an earlier entry still being
// converted waits until the earlier ones are done, so that every entry sees
// the chunk exactly as converting the entries one by one, in order, leaves it.
void Pipeline::WalkEntries(ChunkRecord& record, Lock& lock) {
    const std::span<std::uint8_t> chunk = record.chunk.span();
    EntryWalk walk(chunk, record.index());
    // The bytes that the conversions of the entries handed on since the last
    // wait rewrite.
    std::vector<ByteRange> busy;
    const auto meetsBusy = [&busy](const ByteRange& bytes) {
        for (const ByteRange& b : busy)
            if (ShareBytes(b, bytes)) return true;
        return false;
    };
    std::uint64_t nextWord = EntryWordAt(0);
    EntryPlace place{};
    std::string line;
    // Nothing of a chunk after one that could not be read is handed on.
    while (m_readFailedAt > record.index()) {
        if (meetsBusy(WordBytes(nextWord))) {
            WaitForConversions(record, lock);
            busy.clear();
        }
        lock.unlock();
        const EntryWalk::Step step = walk.Next(place, line);
        lock.lock();
        if (step == EntryWalk::Step::kEnd) break;
        if (step == EntryWalk::Step::kDamaged) {
            record.endLine = std::move(line);
            break;
        }
        const std::array<PartRange, 2> rearranged = RearrangedParts(place);
        if (meetsBusy(rearranged[0].bytes) || meetsBusy(rearranged[1].bytes)) {
            WaitForConversions(record, lock);
            busy.clear();
        }
        for (const PartRange& part : rearranged) busy.push_back(part.bytes);
        nextWord = EntryWordAt(place.next);

        EntryResult& result = record.entries.emplace_back();
        result.entry = walk.Index();
        ++record.converting;
        m_entries.push_back({&record, &result, place});
        Changed();
    }
    record.walked = true;
    ConversionOver(record);
}

// Until every entry of `record` handed on is converted, converts queued
// entries (of any chunk), else sleeps.
void Pipeline::WaitForConversions(ChunkRecord& record, Lock& lock) {
    while (record.converting > 0)
        if (!RunEntry(lock)) m_workCv.wait(lock);
}

// The chunk buffer goes back once the walk is over and no entry is being
// converted from it.
void Pipeline::ConversionOver(ChunkRecord& record) {
    if (record.state == State::kRead && record.walked && record.converting == 0 &&
        !record.chunk.empty()) {
        ReturnChunkBuffer(record, std::move(record.chunk));
        record.chunk = ByteBuffer();
    }
    Changed();
}

// Converts one entry into an image and stores it, on this thread, while its
// image is still in the cache.
void Pipeline::ConvertAndStore(const EntryJob& job, Lock& lock) {
    // Every thread holds at most one image, and only while it converts and
    // stores, so one comes back soon.
    while (m_freeImages.empty()) m_workCv.wait(lock);
    ByteBuffer image = std::move(m_freeImages.back());
    m_freeImages.pop_back();
    ChunkRecord& record = *job.record;
    const std::int32_t entry = job.result->entry;
    lock.unlock();

    std::string line;
    const bool made = image.Reserve(kDdsFileSize);
    if (made) {
        // The pixels are expanded straight into the image, after its header.
        ConvertEntry(record.chunk.span(), job.place,
                     CDdsMaker::StartImage(
                         std::span<std::uint8_t, kDdsFileSize>(image.data(), kDdsFileSize)));
    } else {
        line = EntryNoMemoryLine(record.index(), entry);
    }
    lock.lock();
    --record.converting;
    ConversionOver(record);
    // The file waits until every earlier chunk was read; reads are what the
    // wait needs, and reads never wait, so they are done meanwhile.
    while (m_readThrough < record.index() && m_readFailedAt > record.index())
        if (!RunRead(lock)) m_workCv.wait(lock);
    const bool store = made && m_readFailedAt > record.index();
    lock.unlock();

    std::unique_ptr<StagedImage> staged;
    if (store) {
        const std::string name = OutputFileName(record.index(), entry);
        std::string reason;
        staged = m_output.StageImage(name, image.span(), reason);
        if (!staged) line = CannotWriteLine(name, reason);
    }
    lock.lock();
    if (staged) ++m_staged;
    job.result->line = std::move(line);
    job.result->staged = std::move(staged);
    job.result->done = true;
    m_freeImages.push_back(std::move(image));
    Changed();
}

// The first entry, in walk order, whose result the announcements wait for;
// none when they wait for a chunk's read, or for an entry not yet handed on.
const EntryResult* Pipeline::AwaitedEntry() const {
    for (const auto& r : m_records) {
        if (r->state == State::kReading) return nullptr;
        if (r->state != State::kRead) continue;
        for (const EntryResult& e : r->entries)
            if (!e.done) return &e;
        if (!r->walked) return nullptr;
    }
    return nullptr;
}

// Announces, in walk order, everything that is ready up to the first result
// still to come, and lets go of the chunks wholly announced; true when there
// was anything to do. After a chunk that stops the walk, what is left is let
// go unannounced once no job touches it. The output is called with the lock
// let go, so that a slow standard output holds up no worker.
bool Pipeline::AnnounceReady(Lock& lock) {
    std::vector<Announcement> ready;
    std::size_t committing = 0;
    const std::size_t records = m_records.size();
    while (!m_records.empty()) {
        ChunkRecord& record = *m_records.front();
        if (record.state == State::kReading) break;
        if (m_quiet) {
            const bool idle = record.walked && record.converting == 0 &&
                              std::all_of(record.entries.begin(), record.entries.end(),
                                          [](const EntryResult& e) { return e.done; });
            if (!idle) break;
            for (const EntryResult& e : record.entries)
                if (e.staged) --m_staged;  // thrown away with the record
            m_records.pop_front();
            continue;
        }
        if (record.state != State::kRead) {
            ready.push_back({true, std::move(record.walkLine)});
            m_quiet = record.state != State::kSkipped;
            m_records.pop_front();
            continue;
        }
        while (!record.entries.empty() && record.entries.front().done) {
            EntryResult& result = record.entries.front();
            if (result.staged) {
                ++committing;
                ready.push_back({false, OutputFileName(record.index(), result.entry),
                                 std::move(result.staged)});
            } else if (!result.line.empty()) {
                ready.push_back({true, std::move(result.line)});
            }
            record.entries.pop_front();
        }
        if (!record.walked || !record.entries.empty()) break;
        if (!record.endLine.empty()) ready.push_back({true, std::move(record.endLine)});
        m_records.pop_front();
    }
    if (ready.empty()) return m_records.size() != records;
    lock.unlock();
    for (Announcement& a : ready) {
        std::string reason;
        if (a.staged && !a.staged->Commit(reason)) {
            a.diagnostic = true;
            a.text = CannotWriteLine(a.text, reason);
        } else if (a.staged) {
            a.text = WrittenText(a.text);
        }
        a.staged.reset();
        if (a.diagnostic) {
            m_whole = false;
            m_output.Diagnose(a.text);
        } else {
            m_output.Print(a.text);
        }
    }
    lock.lock();
    // Counted until they have their names, so that the bound holds for the
    // images being renamed too.
    m_staged -= committing;
    if (committing > 0) Changed();
    return true;
}

}  // namespace

bool ExtractAll(ByteSource& source, const std::string& fileName, WalkOutput& output,
                unsigned threads) {
    Pipeline pipeline(output, source, fileName, PipelineLimits::For(threads));
    pipeline.StartWorkers();
    return pipeline.Walk();
}

}  // namespace rezirod
