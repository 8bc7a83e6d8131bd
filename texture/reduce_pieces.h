// Work of a reduction split into pieces, for threads that would otherwise
// be idle: a loop over the histogram's colours cut into runs of a fixed
// length, each piece writing only its own colours and its own tally, the
// tallies then added up in piece order by the thread that asked.
//
// The pieces are fixed by the size of the data, never by how many threads
// take them, and every tally is a sum of integers (or an or of flags), so
// what a reduction gives does not depend on who ran which piece, or when:
// without a runner the pieces run on the calling thread in order, which is
// the whole of a run on one thread.
//
// The texture layer knows only this interface; the import gives the one
// that its idle threads take pieces from (container/piece_helpers.h).
#pragma once

#include <cstddef>
#include <type_traits>

#include "texture/reduce_state.h"

namespace rezirod {

class PieceRunner {
public:
    using Piece = void (*)(void* context, std::size_t piece);
    // Runs piece(context, 0) to piece(context, count - 1), each once, in any
    // order and perhaps several at once, and returns once every one has
    // ended. The calling thread runs pieces itself, so this never waits on
    // a thread that is not working on them.
    virtual void Run(std::size_t count, Piece piece, void* context) = 0;

protected:
    ~PieceRunner() = default;
};

namespace reduce {

// The pieces of a loop over the histogram's colours: at most kMostPieces
// (each with a tally of its own, some 10 KiB for the rounds), of at least
// kLeastColours (so that a piece outweighs the taking of it and the wait
// for it), as equal as the count allows. A function of the histogram's size
// alone.
inline constexpr std::size_t kMostPieces = 64;
inline constexpr std::size_t kLeastColours = 4096;

inline std::size_t PieceLength(std::size_t colours) {
    const std::size_t even = (colours + kMostPieces - 1) / kMostPieces;
    return even > kLeastColours ? even : kLeastColours;
}

inline std::size_t PiecesOf(std::size_t colours) {
    return (colours + PieceLength(colours) - 1) / PieceLength(colours);
}

// `work(piece)` for the pieces 0 to `count` - 1, on `runner`, or on the
// calling thread in order without one (or with fewer than two pieces).
template <class Work>
void RunEach(PieceRunner* runner, std::size_t count, Work& work) {
    const auto one = [](void* context, std::size_t piece) {
        (*static_cast<Work*>(context))(piece);
    };
    if (runner == nullptr || count < 2) {
        for (std::size_t piece = 0; piece < count; ++piece) work(piece);
        return;
    }
    runner->Run(count, one, &work);
}

// `work(piece, begin, end)` over the pieces of `colours`, on `runner`, or on
// the calling thread in order without one.
template <class Work>
void RunPieces(PieceRunner* runner, std::size_t colours, Work& work) {
    const std::size_t length = PieceLength(colours);
    auto each = [&](std::size_t piece) {
        const std::size_t begin = piece * length;
        const std::size_t end = begin + length < colours ? begin + length : colours;
        work(piece, begin, end);
    };
    RunEach(runner, PiecesOf(colours), each);
}

// The passes over every pixel, cut into runs of whole rows: kRowPieces
// pieces of kRowPiecePixels pixels, fixed by the texture's size. A pass
// that carries something from one pixel to the next (the dither's error)
// is never cut.
inline constexpr std::size_t kRowPieces = 16;
inline constexpr std::size_t kRowPiecePixels = kTexelCount / kRowPieces;
static_assert(kTextureHeight % kRowPieces == 0);

// `work(piece, begin, end)` over the pixels [begin, end) of each row piece,
// on `runner`, or on the calling thread in order without one.
template <class Work>
void RunRows(PieceRunner* runner, Work& work) {
    auto each = [&](std::size_t piece) {
        work(piece, piece * kRowPiecePixels, (piece + 1) * kRowPiecePixels);
    };
    RunEach(runner, kRowPieces, each);
}

// A tally for each piece of a loop, added up in piece order by the caller.
// Without the memory for one a piece, the pieces share one and run in
// order on the calling thread: the same sums.
template <class T>
class Tallies {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Tallies for the pieces of `colours`; `runner` becomes none when they
    // must share one.
    void Start(std::size_t colours, PieceRunner*& runner) {
        StartPieces(PiecesOf(colours), runner);
    }
    // The same for `pieces` pieces of another loop (RunEach).
    void StartPieces(std::size_t pieces, PieceRunner*& runner) {
        m_n = pieces;
        if (m_n < 2 || !m_each.Allocate(m_n)) {
            m_n = 0;
            runner = nullptr;
        }
    }
    // Every tally back to nothing.
    void Clear() {
        if (m_n == 0) m_one = T{};
        for (std::size_t i = 0; i < m_n; ++i) m_each[i] = T{};
    }
    T& operator[](std::size_t piece) { return m_n == 0 ? m_one : m_each[piece]; }
    // The pieces' tallies added up in piece order, `add(sum, tally)` for
    // each: with one tally for all, that one as it is.
    template <class Add>
    const T& Sum(const Add& add) {
        if (m_n == 0) return m_one;
        m_one = T{};
        for (std::size_t i = 0; i < m_n; ++i) add(m_one, m_each[i]);
        return m_one;
    }

private:
    Array<T> m_each;
    T m_one{};
    std::size_t m_n = 0;
};

}  // namespace reduce
}  // namespace rezirod
