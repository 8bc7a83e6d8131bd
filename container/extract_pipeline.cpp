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
    // One chunk per thread: T − 1 being converted while the walk reads the
    // next. Two images per thread let every thread store while conversions
    // go on; one thread converts an image and stores it before the next.
    return PipelineLimits{static_cast<unsigned>(t), t, t == 1 ? 1 : 2 * t - 1, 4 * t};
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
    ByteBuffer chunk;      // until it is converted
    std::deque<EntryResult> entries;  // appended in entry order by its converter
    bool converted = false;           // no entry is to come
    std::string endLine;              // the entry walk's diagnostic, after the last entry
};

struct StoreJob {
    EntryResult* result;  // stays put: a deque keeps its elements where they are
    std::string name;
    ByteBuffer image;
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

    // Runs one queued job, a store before a conversion; false when none is
    // queued. Called and returns with the lock held.
    bool RunJob(Lock& lock) {
        if (!m_stores.empty()) {
            StoreJob job = std::move(m_stores.front());
            m_stores.pop_front();
            Store(job, lock);
            return true;
        }
        if (!m_conversions.empty()) {
            ChunkRecord* record = m_conversions.front();
            m_conversions.pop_front();
            Convert(*record, lock);
            return true;
        }
        return false;
    }

    void Store(StoreJob& job, Lock& lock);
    void Convert(ChunkRecord& record, Lock& lock);
    ByteBuffer TakeImage(Lock& lock);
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
    std::condition_variable m_workCv;  // workers: a job, a free image, the stop
    std::condition_variable m_mainCv;  // the calling thread: a result, a free chunk buffer, a job
    bool m_stop = false;
    std::vector<ByteBuffer> m_freeChunks;
    std::vector<ByteBuffer> m_freeImages;
    std::deque<std::unique_ptr<ChunkRecord>> m_records;  // in walk order
    std::deque<ChunkRecord*> m_conversions;
    std::deque<StoreJob> m_stores;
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
            m_conversions.push_back(record.get());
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

void Pipeline::Convert(ChunkRecord& record, Lock& lock) {
    lock.unlock();
    const std::span<std::uint8_t> chunk = record.chunk.span();
    EntryWalk walk(chunk, record.index);
    EntryPlace place{};
    std::string line;
    for (;;) {
        const EntryWalk::Step step = walk.Next(place, line);
        if (step == EntryWalk::Step::kEnd) break;
        if (step == EntryWalk::Step::kDamaged) {
            lock.lock();
            record.endLine = std::move(line);
            lock.unlock();
            break;
        }
        const std::int32_t entry = walk.Index();
        lock.lock();
        ByteBuffer image = TakeImage(lock);
        EntryResult& result = record.entries.emplace_back();
        result.entry = entry;
        lock.unlock();

        if (!image.Reserve(kDdsFileSize)) {
            lock.lock();
            result.line = EntryNoMemoryLine(record.index, entry);
            result.done = true;
            m_freeImages.push_back(std::move(image));
            Changed();
            lock.unlock();
            continue;
        }
        // The pixels are expanded straight into the image, after its header.
        ConvertEntry(chunk, place,
                     CDdsMaker::StartImage(
                         std::span<std::uint8_t, kDdsFileSize>(image.data(), kDdsFileSize)));
        StoreJob job{&result, OutputFileName(record.index, entry), std::move(image)};
        lock.lock();
        m_stores.push_back(std::move(job));
        Changed();
        lock.unlock();
    }
    lock.lock();
    record.converted = true;
    m_freeChunks.push_back(std::move(record.chunk));
    Changed();
}

// An image buffer for the next entry; while none is free, stores what is
// queued, which gives one back.
ByteBuffer Pipeline::TakeImage(Lock& lock) {
    for (;;) {
        if (!m_freeImages.empty()) {
            ByteBuffer image = std::move(m_freeImages.back());
            m_freeImages.pop_back();
            return image;
        }
        if (!m_stores.empty()) {
            StoreJob job = std::move(m_stores.front());
            m_stores.pop_front();
            Store(job, lock);
            continue;
        }
        // Every image is being stored by another thread, which gives it back.
        m_workCv.wait(lock);
    }
}

void Pipeline::Store(StoreJob& job, Lock& lock) {
    lock.unlock();
    std::string reason;
    const bool stored = m_output.StoreImage(job.name, job.image.span(), reason);
    std::string line = stored ? std::string() : CannotWriteLine(job.name, reason);
    lock.lock();
    job.result->line = std::move(line);
    job.result->done = true;
    m_freeImages.push_back(std::move(job.image));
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
        if (!record.converted || !record.entries.empty()) break;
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
