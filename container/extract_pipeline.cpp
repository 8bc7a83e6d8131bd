#include "container/extract_pipeline.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "container/entry_convert.h"
#include "container/messages.h"
#include "container/walk_steps.h"
#include "dds/dds_maker.h"
#include "platform/byte_buffer.h"

namespace rezirod {

PipelineLimits PipelineLimits::For(unsigned threads) {
    const std::size_t t = threads < 1 ? 1 : threads;
    // One chunk per thread: while the walk reads the next one, the others
    // are converted. One image per thread: each converts an entry into its
    // image and stores it.
    return PipelineLimits{static_cast<unsigned>(t), t, t, 4 * t};
}

namespace {

// What became of one entry, announced in entry order once `done`.
struct EntryResult {
    std::int32_t entry = 0;
    bool done = false;
    std::string line;  // the diagnostic; empty when the file was stored
};

// One step of the chunk walk, from its walk to its last announcement.
struct ChunkRecord {
    std::int32_t index = 0;
    std::string walkLine;  // the diagnostic of a chunk that was not read (skipped, damaged)
    bool read = false;     // the chunk was read whole and goes to conversion
    ByteBuffer chunk;      // until its entry walk is over and every entry converted
    std::deque<EntryResult> entries;  // appended in entry order by its entry walk
    bool walked = false;              // the entry walk is over: no entry is to come
    std::size_t converting = 0;       // entries handed on whose conversion is not over
    std::string endLine;              // the entry walk's diagnostic, after the last entry
};

// One entry to convert and store; `result` stays put, as a deque keeps its
// elements where they are.
struct EntryJob {
    ChunkRecord* record;
    EntryResult* result;
    EntryPlace place;
};

// The bytes of a chunk that converting one entry reads and rewrites.
struct Span {
    std::uint64_t begin, end;
    bool Meets(const Span& o) const { return begin < o.end && o.begin < end; }
};

// One announcement: text for standard output, or a diagnostic line.
struct Announcement {
    bool diagnostic;
    std::string text;
};

class Pipeline {
public:
    Pipeline(WalkOutput& output, const PipelineLimits& limits)
        : m_output(output), m_limits(limits) {
        m_freeChunks.resize(limits.chunks);
        m_freeImages.resize(limits.images);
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

    bool Walk(ByteSource& source, const std::string& fileName);

private:
    using Lock = std::unique_lock<std::mutex>;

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
        for (;;) {
            if (RunJob(lock)) continue;
            if (m_stop) return;
            m_workCv.wait(lock);
        }
    }

    // The calling thread's wait: announces what is ready, else takes a job,
    // else sleeps until something changes.
    void WaitAsAnnouncer(Lock& lock) {
        if (AnnounceReady(lock)) return;
        if (RunJob(lock)) return;
        m_mainCv.wait(lock);
    }

    // Runs one queued job, an entry before a chunk's entry walk; false when
    // none is queued. Called and returns with the lock held.
    bool RunJob(Lock& lock) {
        if (RunEntryJob(lock)) return true;
        if (m_walks.empty()) return false;
        ChunkRecord* record = m_walks.front();
        m_walks.pop_front();
        WalkEntries(*record, lock);
        return true;
    }
    bool RunEntryJob(Lock& lock) {
        if (m_entries.empty()) return false;
        const EntryJob job = m_entries.front();
        m_entries.pop_front();
        ConvertAndStore(job, lock);
        return true;
    }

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
    const PipelineLimits m_limits;
    std::vector<std::thread> m_workers;

    // Everything below is shared, under m_mutex. A chunk buffer belongs to
    // its record's converter between its walk and the end of its conversion,
    // an image to the thread holding it; neither is touched by anyone else.
    std::mutex m_mutex;
    std::condition_variable m_workCv;  // workers: a job, a free image, a conversion over, the stop
    std::condition_variable m_mainCv;  // the calling thread: a result, a free chunk buffer, a job
    bool m_stop = false;
    std::vector<ByteBuffer> m_freeChunks;
    std::vector<ByteBuffer> m_freeImages;
    std::deque<std::unique_ptr<ChunkRecord>> m_records;  // in walk order
    std::deque<ChunkRecord*> m_walks;                    // chunks read whole, for their entry walk
    std::deque<EntryJob> m_entries;
    bool m_whole = true;  // read and written by the calling thread only
};

bool Pipeline::Walk(ByteSource& source, const std::string& fileName) {
    ChunkWalk walk(source, fileName);
    Lock lock(m_mutex);
    for (bool more = true; more;) {
        while (m_freeChunks.empty() || m_records.size() >= m_limits.inFlight) WaitAsAnnouncer(lock);
        ByteBuffer buffer = std::move(m_freeChunks.back());
        m_freeChunks.pop_back();
        lock.unlock();
        std::string line;
        const ChunkWalk::Step step = walk.Next(buffer, line);
        lock.lock();

        if (step == ChunkWalk::Step::kEnd) {
            m_freeChunks.push_back(std::move(buffer));
            break;
        }
        auto record = std::make_unique<ChunkRecord>();
        record->index = walk.Index();
        if (step == ChunkWalk::Step::kChunk) {
            record->read = true;
            record->chunk = std::move(buffer);
            m_walks.push_back(record.get());
            m_workCv.notify_all();
        } else {
            record->walkLine = std::move(line);
            m_freeChunks.push_back(std::move(buffer));
            more = step == ChunkWalk::Step::kSkipped;
        }
        m_records.push_back(std::move(record));
        AnnounceReady(lock);
    }
    while (!m_records.empty()) WaitAsAnnouncer(lock);
    return m_whole;
}

// The entry walk of one chunk, which hands each entry on to be converted.
// Entries whose bytes lie apart are converted at once on any threads; an
// entry word or an entry that meets the bytes of an earlier entry still being
// converted waits until the earlier ones are done, so that every entry sees
// the chunk exactly as converting the entries one by one, in order, leaves it.
void Pipeline::WalkEntries(ChunkRecord& record, Lock& lock) {
    const std::span<std::uint8_t> chunk = record.chunk.span();
    EntryWalk walk(chunk, record.index);
    std::vector<Span> busy;  // the bytes of the entries handed on since the last wait
    const auto meetsBusy = [&busy](const Span& bytes) {
        for (const Span& b : busy)
            if (b.Meets(bytes)) return true;
        return false;
    };
    std::uint64_t nextWord = EntryWordAt(0);
    EntryPlace place{};
    std::string line;
    for (;;) {
        if (meetsBusy({nextWord, nextWord + kEntryWordSize})) {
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
        const Span index{place.indexBlock, place.indexBlock + kIndexBlockSize};
        const Span palette{place.palette, place.palette + kPaletteSize};
        if (meetsBusy(index) || meetsBusy(palette)) {
            WaitForConversions(record, lock);
            busy.clear();
        }
        busy.push_back(index);
        busy.push_back(palette);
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
        if (!RunEntryJob(lock)) m_workCv.wait(lock);
}

// The chunk buffer goes back once the walk is over and no entry is being
// converted from it.
void Pipeline::ConversionOver(ChunkRecord& record) {
    if (record.walked && record.converting == 0 && !record.chunk.empty()) {
        m_freeChunks.push_back(std::move(record.chunk));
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
        line = EntryNoMemoryLine(record.index, entry);
    }
    lock.lock();
    --record.converting;
    ConversionOver(record);
    lock.unlock();

    if (made) {
        const std::string name = OutputFileName(record.index, entry);
        std::string reason;
        if (!m_output.StoreImage(name, image.span(), reason)) line = CannotWriteLine(name, reason);
    }
    lock.lock();
    job.result->line = std::move(line);
    job.result->done = true;
    m_freeImages.push_back(std::move(image));
    Changed();
}

// Announces, in walk order, everything that is ready up to the first result
// still to come, and lets go of the chunks wholly announced; true when there
// was anything to do. The output is called with the
// lock let go, so that a slow standard output holds up no worker.
bool Pipeline::AnnounceReady(Lock& lock) {
    std::vector<Announcement> ready;
    const std::size_t records = m_records.size();
    while (!m_records.empty()) {
        ChunkRecord& record = *m_records.front();
        if (!record.read) {
            ready.push_back({true, std::move(record.walkLine)});
            m_records.pop_front();
            continue;
        }
        while (!record.entries.empty() && record.entries.front().done) {
            EntryResult& result = record.entries.front();
            if (result.line.empty())
                ready.push_back({false, WrittenText(OutputFileName(record.index, result.entry))});
            else
                ready.push_back({true, std::move(result.line)});
            record.entries.pop_front();
        }
        if (!record.walked || !record.entries.empty()) break;
        if (!record.endLine.empty()) ready.push_back({true, std::move(record.endLine)});
        m_records.pop_front();
    }
    if (ready.empty()) return m_records.size() != records;
    lock.unlock();
    for (const Announcement& a : ready) {
        if (a.diagnostic) {
            m_whole = false;
            m_output.Diagnose(a.text);
        } else {
            m_output.Print(a.text);
        }
    }
    lock.lock();
    return true;
}

}  // namespace

bool ExtractAll(ByteSource& source, const std::string& fileName, WalkOutput& output,
                unsigned threads) {
    Pipeline pipeline(output, PipelineLimits::For(threads));
    pipeline.StartWorkers();
    return pipeline.Walk(source, fileName);
}

}  // namespace rezirod
