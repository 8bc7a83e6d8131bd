#include "import/import_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "container/byte_range.h"
#include "container/messages.h"
#include "container/ordered_delivery.h"
#include "container/piece_helpers.h"
#include "container/pipeline_memory.h"
#include "container/walk_steps.h"
#include "container/worker_threads.h"
#include "import/import_work.h"

namespace rezirod {

namespace {

// Input bytes go to the output in pieces of this size.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// One piece of the walk, handed out by the walker in walk order.
struct Job {
    enum class Kind {
        kEntry,    // a texture of a chunk kept apart
        kChunk,    // a chunk arranged in place, whole
        kDeliver,  // the chunk's delivery, once every job before it is over; nothing to do
        kEnd,      // the walk ends here (its diagnostic, or the container's end)
    };
    Kind kind = Kind::kEnd;
    ChunkWork* chunk = nullptr;  // kEntry, kChunk: held by the chunk's delivery
    std::size_t entry = 0;       // kEntry
};

// The import's limits: extraction's, with more memory for the chunks read
// ahead. A chunk is held from its reading until the last of its textures is
// encoded and every chunk before it written: with reductions, tens of
// milliseconds a texture, where extraction converts one in a tenth of a
// millisecond. With extraction's 1.5 MiB a thread, 64 lettered textures on
// 12 threads (chunks of 7, 13 and 10) had 50 read when the walker waited for
// the first chunk's delivery, and the last chunk's textures began only once
// the second was delivered, while most threads had nothing left to do.
PipelineLimits ImportLimits(unsigned threads) {
    PipelineLimits limits = PipelineLimits::For(threads);
    limits.chunkBytes = limits.threads * kImportChunkBytesPerThread;
    return limits;
}

// What the walker delivers, in walk order.
struct Result {
    std::unique_ptr<ChunkWork> chunk;  // a chunk to deliver, else the end of the walk:
    std::string line;                  // its diagnostic, or none at the container's end
    bool Staged() const { return false; }
};

using Delivery = OrderedDelivery<Job, Result>;
using Item = Delivery::Item;

}  // namespace

class ImportPipeline {
    using Lock = std::unique_lock<std::mutex>;

public:
    ImportPipeline(ContainerImport& import, ImportWork& walkerWork, ImageSource& images,
                   const ImportOptions& options, ByteSource& input, const std::string& inputName,
                   unsigned threads)
        : m_import(import),
          m_walkerWork(walkerWork),
          m_images(images),
          m_options(options),
          m_input(input),
          m_inputName(inputName),
          m_limits(ImportLimits(threads)),
          m_buffers(m_limits) {
        if (m_limits.threads > 1) m_walkerWork.LendPieces(&m_helpers);
    }
    ~ImportPipeline() {
        StopWorkers();
        m_walkerWork.LendPieces(nullptr);
    }
    ImportPipeline(const ImportPipeline&) = delete;
    ImportPipeline& operator=(const ImportPipeline&) = delete;

    // The walker; true when the run on one thread would return true.
    bool Walk();

private:
    // Starts a worker for each job handed out, up to threads − 1: a
    // texture's job is a comparison at least, and a reduction costs tens of
    // milliseconds, so every job handed out is worth a thread. With
    // reductions asked for, every thread from the first job: a worker with
    // no job of its own helps with the pieces of the reductions under way.
    void StartWorkers(Lock& lock) {
        const std::uint64_t jobs =
            m_options.reduce != ReduceChoice::kOff ? m_limits.threads : m_jobs;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_limits.threads - 1, jobs));
        if (!m_workers.Wanted(wanted)) return;
        lock.unlock();
        m_workers.StartUpTo(wanted, [this] { WorkerLoop(); });
        lock.lock();
    }
    void StopWorkers();
    void WorkerLoop();

    // --- The walker.
    void HandOut(std::unique_ptr<ChunkWork> chunk);
    void AddEnd(std::string line);
    // The walker's wait: delivers what is ready, else runs a job, else
    // sleeps until something changes.
    void WaitAsWalker(Lock& lock) {
        if (DeliverReady(lock)) return;
        if (TakeJob(m_walkerWork, lock)) return;
        if (m_helpers.Help(lock)) return;
        m_walkerCv.wait(lock);
    }

    // --- The workers (and the walker, when it would otherwise wait).
    bool TakeJob(ImportWork& work, Lock& lock);
    void Changed() {
        m_workCv.notify_all();
        m_walkerCv.notify_one();
    }

    // --- The one place that says and writes, in walk order.
    bool DeliverReady(Lock& lock);
    void DeliverOne(Result& result);

    ContainerImport& m_import;
    ImportWork& m_walkerWork;
    ImageSource& m_images;
    const ImportOptions& m_options;
    ByteSource& m_input;
    const std::string& m_inputName;
    const PipelineLimits m_limits;
    WorkerThreads m_workers;  // the walker's alone
    // The walker's alone: the run's outcome as delivered so far, and
    // whether what is delivered from now on is thrown away.
    bool m_ok = true;
    bool m_over = false;

    // Shared, under m_mutex. A job's chunk is touched, while the job runs,
    // only by the thread that runs it (and, in a chunk kept apart, only at
    // its own entry's parts).
    std::mutex m_mutex;
    std::condition_variable m_workCv;    // workers: a job, or the end
    std::condition_variable m_walkerCv;  // the walker: a job over
    // The reductions' pieces, for threads with no job (under m_mutex): a
    // job's pieces opened wake as many idle workers as it has pieces to lend.
    PieceHelpers m_helpers{m_mutex,
                           [](void* owner, std::size_t threads) {
                               auto* self = static_cast<ImportPipeline*>(owner);
                               for (std::size_t i = 0; i < threads; ++i)
                                   self->m_workCv.notify_one();
                           },
                           this};
    Delivery m_delivery;            // the jobs, from hand-out to delivery
    std::uint64_t m_nextStart = 0;  // of the next job to start; jobs start in order
    std::uint64_t m_jobs = 0;       // jobs handed out that have work to do
    ChunkBuffers m_buffers;
    bool m_ended = false;    // the walk ended: no job starts any more
    bool m_closing = false;  // the workers are to end
};

bool ImportPipeline::Walk() {
    ChunkWalk walk(m_input, m_inputName);
    Lock lock(m_mutex);
    // With reductions asked for every thread is wanted from the first job:
    // they start before the first chunk is read. Started after it, the
    // last of them came only once the first jobs' threads were faulting
    // in their memory, which a new thread's stack waits on, and the walker
    // that started them read the next chunks milliseconds late while
    // threads waited for their jobs.
    if (m_options.reduce != ReduceChoice::kOff) StartWorkers(lock);
    while (!m_ended) {
        ChunkPlace place;
        std::string line;
        lock.unlock();
        const ChunkWalk::Step step = walk.Check(place, line);
        lock.lock();
        if (step != ChunkWalk::Step::kChunk) {
            // The container's end (no line) or a chunk that does not fit.
            AddEnd(std::move(line));
            break;
        }
        // Room for the chunk: a buffer, and a place among the jobs in flight.
        while (!m_ended &&
               (!m_buffers.Available(place.length) || m_delivery.Held() >= m_limits.inFlight))
            WaitAsWalker(lock);
        if (m_ended) break;
        auto chunk = std::make_unique<ChunkWork>();
        chunk->place = place;
        chunk->buffer = m_buffers.Take(place.length);
        chunk->counted = chunk->buffer.capacity();
        lock.unlock();
        const ChunkWalk::Step read =
            ChunkWalk::Read(m_input, m_inputName, place, chunk->buffer, line);
        if (read == ChunkWalk::Step::kChunk) {
            chunk->apart = PlaceApart(chunk->Bytes(), place.index, chunk->places, chunk->words);
            if (chunk->apart) {
                chunk->endWord = EndWord(chunk->words, place.length);
                chunk->outcomes.resize(chunk->places.size());
            }
        }
        lock.lock();
        if (read != ChunkWalk::Step::kChunk) {
            // A container that extraction cannot read whole (a chunk that
            // could not be read, or held) is refused whole.
            m_buffers.Return(std::move(chunk->buffer), chunk->counted);
            AddEnd(std::move(line));
            break;
        }
        HandOut(std::move(chunk));
        StartWorkers(lock);
        DeliverReady(lock);
    }
    while (!m_delivery.Empty()) WaitAsWalker(lock);
    return m_ok;
}

// A chunk kept apart is handed out texture by texture, one arranged in
// place as one job; either is followed by its delivery, which holds it.
void ImportPipeline::HandOut(std::unique_ptr<ChunkWork> chunk) {
    ChunkWork* const work = chunk.get();
    if (work->apart) {
        for (std::size_t j = 0; j < work->places.size(); ++j)
            m_delivery.Add(Job{Job::Kind::kEntry, work, j});
        m_jobs += work->places.size();
    } else {
        m_delivery.Add(Job{Job::Kind::kChunk, work, 0});
        ++m_jobs;
    }
    Item& deliver = m_delivery.Add(Job{Job::Kind::kDeliver, nullptr, 0});
    m_delivery.Put(deliver, Result{std::move(chunk), {}});
    m_delivery.End(deliver);
    Changed();
}

void ImportPipeline::AddEnd(std::string line) {
    Item& end = m_delivery.Add(Job{Job::Kind::kEnd, nullptr, 0});
    m_delivery.Put(end, Result{nullptr, std::move(line)});
    m_delivery.End(end);
    Changed();
}

void ImportPipeline::WorkerLoop() {
    ImportWork work(m_images, m_options);
    work.LendPieces(&m_helpers);
    // A thread that cannot have its buffers leaves the jobs to the others,
    // and only helps with their pieces.
    const bool ready = work.Ready();
    Lock lock(m_mutex);
    for (;;) {
        if (ready && TakeJob(work, lock)) continue;
        if (m_helpers.Help(lock)) continue;
        if (m_closing) return;
        m_helpers.WaitIdle(lock, m_workCv);
    }
}

void ImportPipeline::StopWorkers() { m_workers.Stop(m_mutex, m_closing, m_workCv); }

// Starts the next job in walk order and runs it; false when there is none.
// Once the walk has ended, a job is over unstarted. Called and returns with
// the lock held, which it lets go while it works.
bool ImportPipeline::TakeJob(ImportWork& work, Lock& lock) {
    m_nextStart = std::max(m_nextStart, m_delivery.First());
    Item* job = m_delivery.At(m_nextStart);
    if (job == nullptr) return false;
    ++m_nextStart;
    if (job->Over()) return true;  // a delivery, or the end
    if (!m_ended) {
        lock.unlock();
        if (job->kind == Job::Kind::kEntry)
            work.RunEntry(*job->chunk, job->entry);
        else
            work.RunChunk(*job->chunk);
        lock.lock();
    }
    m_delivery.End(*job);
    Changed();
    return true;
}

// Delivers, in walk order, everything up to the first job still to end;
// true when there was anything to do. The import's sinks are called with
// the lock let go, so that a slow output holds up no worker.
bool ImportPipeline::DeliverReady(Lock& lock) {
    std::vector<std::unique_ptr<ChunkWork>> delivered;
    const Delivered what = m_delivery.Deliver(lock, [&](Result& r) {
        DeliverOne(r);
        if (r.chunk) delivered.push_back(std::move(r.chunk));
    });
    for (const std::unique_ptr<ChunkWork>& chunk : delivered)
        m_buffers.Return(std::move(chunk->buffer), chunk->counted);
    if (m_over) m_ended = true;
    if (what == Delivered::kResults) Changed();  // buffers given back, or the end
    return what != Delivered::kNothing;
}

// Called by the walker alone, with the lock let go.
void ImportPipeline::DeliverOne(Result& result) {
    if (m_over) return;
    if (result.chunk) {
        if (!m_import.DeliverChunk(*result.chunk, m_ok)) m_over = true;
        return;
    }
    m_over = true;
    if (!result.line.empty()) {
        m_import.DeliverEnd(result.line);
        m_ok = false;
    } else {
        m_ok = m_ok && m_import.DeliverLast();
    }
}

bool ImportOnThreads(ContainerImport& import, ImportWork& walkerWork, ImageSource& images,
                     const ImportOptions& options, ByteSource& input, const std::string& inputName,
                     unsigned threads) {
    ImportPipeline pipeline(import, walkerWork, images, options, input, inputName, threads);
    return pipeline.Walk();
}

std::uint64_t ImportMemoryBound(unsigned threads, std::uint64_t largestChunk) {
    const PipelineLimits limits = ImportLimits(threads);
    return limits.ChunkBufferBound(largestChunk) + limits.threads * kImportThreadBytes +
           kImportProgramBytes;
}

// --- The delivery's side of the import: what it says and writes.

bool ContainerImport::Run(ByteSource& input, const std::string& inputName,
                          const std::string& outputName) {
    m_input = &input;
    m_inputName = inputName;
    m_outputName = outputName;
    m_written = 0;
    m_writing = true;
    m_reencoded.clear();
    m_textures.clear();
    m_imagesFound = 0;
    ImportWork work(m_images, m_options);
    if (!work.Ready() || !m_piece.Reserve(kPieceSize)) {
        m_diagnostics.Diagnose(NoImportMemoryLine());
        return false;
    }
    return ImportOnThreads(*this, work, m_images, m_options, input, m_inputName, m_threads);
}

void ContainerImport::Say(const WorkEvents& events, std::uint64_t chunkOffset) {
    for (const WorkEvents::Event& e : events.Events()) {
        switch (e.kind) {
            case WorkEvents::Event::Kind::kLine:
                m_diagnostics.Diagnose(e.line);
                break;
            case WorkEvents::Event::Kind::kTexture:
                TellProgress(chunkOffset);
                m_textures.push_back(e.texture);
                break;
            case WorkEvents::Event::Kind::kFound:
                ++m_imagesFound;
                break;
        }
    }
}

bool ContainerImport::DeliverChunk(ChunkWork& chunk, bool& ok) {
    const std::uint64_t offset = chunk.place.offset;
    for (const WorkOutcome& o : chunk.outcomes) Say(o.compared, offset);
    for (const WorkOutcome& o : chunk.outcomes) Say(o.encoded, offset);
    for (WorkOutcome& o : chunk.outcomes)
        for (ReencodedTexture& t : o.reencoded) m_reencoded.push_back(std::move(t));
    switch (chunk.Judged()) {
        case Verdict::kDamaged:
            ok = false;
            return false;
        case Verdict::kFailed:
            ok = false;
            m_writing = false;
            break;
        case Verdict::kUnchanged:
        case Verdict::kEdited:
            break;
    }
    if (m_writing && !WriteChunk(chunk)) {
        ok = false;
        return false;
    }
    TellProgress(offset + chunk.place.length);
    return true;
}

bool ContainerImport::WriteChunk(ChunkWork& work) {
    const std::span<const std::uint8_t> chunk = work.Bytes();
    const std::uint64_t chunkOffset = work.place.offset;
    if (work.apart) {
        // The chunk as read, with the edits written into it.
        if (!CopyInput(chunkOffset) || !Put(chunk)) return false;
        m_written += chunk.size();
        return true;
    }
    // The edited parts, in chunk order; no two of them share a byte.
    std::vector<ByteRange> patches;
    patches.reserve(work.edits.size() * 2);
    for (const Edit& edit : work.edits)
        for (const PartRange& part : RearrangedParts(edit.place)) patches.push_back(part.bytes);
    SortByBegin(patches);
    for (const ByteRange& patch : patches) {
        if (!CopyInput(chunkOffset + patch.begin)) return false;
        const auto bytes = chunk.subspan(static_cast<std::size_t>(patch.begin),
                                         static_cast<std::size_t>(patch.end - patch.begin));
        if (!Put(bytes)) return false;
        m_written += patch.end - patch.begin;
    }
    return CopyInput(chunkOffset + chunk.size());
}

bool ContainerImport::CopyInput(std::uint64_t to) {
    while (m_written < to) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - m_written, kPieceSize));
        const std::span<std::uint8_t> piece = m_piece.span().first(n);
        std::string reason;
        switch (m_input->ReadAt(m_written, piece, reason)) {
            case ReadStatus::kOk:
                break;
            case ReadStatus::kShort:
                m_diagnostics.Diagnose(InputEndedEarlyLine(m_inputName, m_written));
                return false;
            case ReadStatus::kError:
                m_diagnostics.Diagnose(InputReadFailedLine(m_inputName, m_written, reason));
                return false;
        }
        if (!Put(piece)) return false;
        m_written += n;
    }
    return true;
}

bool ContainerImport::Put(std::span<const std::uint8_t> bytes) {
    std::string reason;
    if (m_output.Write(bytes, reason)) return true;
    m_diagnostics.Diagnose(CannotWriteLine(m_outputName, reason));
    m_writing = false;
    return false;
}

void ContainerImport::TellProgress(std::uint64_t bytes) const {
    if (m_progress != nullptr) m_progress->Walked(m_textures.size(), bytes, m_input->Size());
}

}  // namespace rezirod
