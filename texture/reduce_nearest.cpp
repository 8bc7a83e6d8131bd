#include "texture/reduce_nearest.h"

#include <algorithm>
#include <cmath>

#include "texture/simd.h"

namespace rezirod::reduce {

namespace {

// A component no colour is near: its distance, squared, is still finite.
constexpr float kFarAway = 1e15f;
// How many colours on each side by sum bound the look for a colour's
// nearest other.
constexpr std::size_t kNeighbours = 2;
// The relative error of a distance in single precision (four products and
// three sums, each rounded by at most 2^-24), with room to spare.
constexpr double kSingleError = 1e-6;
constexpr float kSingleErrorF = 1e-6f;

// The distances from `t` to the colours of `rows` (`n` of them, rounded up
// to a multiple of 8), into `out`; the least and the next, as a multiset,
// and the first place of the least. The place `skip`, when one of them,
// counts as far as the padding.
struct Least {
    float first, second;
    std::uint32_t at;
};

// `a` with the distance `x` at place `at` as well.
inline Least Keep(Least a, float x, std::uint32_t at) {
    return {std::min(a.first, x), std::min(a.second, std::max(a.first, x)),
            x < a.first ? at : a.at};
}

[[gnu::always_inline]] inline Least DistancesPlain(const Vec& t, const float* const rows[4],
                                                   std::size_t n, std::size_t skip, float* out) {
    Least least{kFarAway * kFarAway, kFarAway * kFarAway, 0};
    for (std::size_t i = 0; i < n; ++i) {
        float d = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            const float e = static_cast<float>(t[c]) - rows[c][i];
            d += e * e;
        }
        if (i == skip) d = kFarAway * kFarAway;
        out[i] = d;
        least = Keep(least, d, static_cast<std::uint32_t>(i));
    }
    return least;
}

#if defined(REZIROD_SSE2)
// Four lanes' least, next and place of the least, as Keep would make
// them of the two lanes' distances.
struct Lanes {
    __m128 first, second;
    __m128i at;
};

REZIROD_SSE2_TARGET inline Lanes Merge(const Lanes& a, const Lanes& b) {
    const __m128i nearer = _mm_castps_si128(_mm_cmplt_ps(b.first, a.first));
    return {_mm_min_ps(a.first, b.first),
            _mm_min_ps(_mm_min_ps(a.second, b.second), _mm_max_ps(a.first, b.first)),
            _mm_or_si128(_mm_and_si128(nearer, b.at), _mm_andnot_si128(nearer, a.at))};
}

// The four lanes as one: in lane 0 of every vector.
REZIROD_SSE2_TARGET inline Least OfLanes(Lanes l) {
    l = Merge(l, {_mm_shuffle_ps(l.first, l.first, _MM_SHUFFLE(1, 0, 3, 2)),
                  _mm_shuffle_ps(l.second, l.second, _MM_SHUFFLE(1, 0, 3, 2)),
                  _mm_shuffle_epi32(l.at, _MM_SHUFFLE(1, 0, 3, 2))});
    l = Merge(l, {_mm_shuffle_ps(l.first, l.first, _MM_SHUFFLE(2, 3, 0, 1)),
                  _mm_shuffle_ps(l.second, l.second, _MM_SHUFFLE(2, 3, 0, 1)),
                  _mm_shuffle_epi32(l.at, _MM_SHUFFLE(2, 3, 0, 1))});
    return {_mm_cvtss_f32(l.first), _mm_cvtss_f32(l.second),
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(l.at))};
}

REZIROD_SSE2_TARGET Least DistancesSse2(const Vec& t, const float* const rows[4], std::size_t n,
                                        std::size_t skip, float* out) {
    __m128 first = _mm_set1_ps(kFarAway * kFarAway), second = first;
    // Each lane's place of its least, and the places of the block.
    __m128i firstAt = _mm_setzero_si128(), place = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i step = _mm_set1_epi32(4);
    __m128 tc[4];
    for (std::size_t c = 0; c < 4; ++c) tc[c] = _mm_set1_ps(static_cast<float>(t[c]));
    for (std::size_t i = 0; i < n; i += 4) {
        __m128 d = _mm_setzero_ps();
        for (std::size_t c = 0; c < 4; ++c) {
            const __m128 e = _mm_sub_ps(tc[c], _mm_load_ps(rows[c] + i));
            d = _mm_add_ps(d, _mm_mul_ps(e, e));
        }
        _mm_store_ps(out + i, d);
        if (skip - i < 4) {
            out[skip] = kFarAway * kFarAway;
            d = _mm_load_ps(out + i);
        }
        const __m128i nearer = _mm_castps_si128(_mm_cmplt_ps(d, first));
        firstAt = _mm_or_si128(_mm_and_si128(nearer, place), _mm_andnot_si128(nearer, firstAt));
        place = _mm_add_epi32(place, step);
        second = _mm_min_ps(second, _mm_max_ps(first, d));
        first = _mm_min_ps(first, d);
    }
    return OfLanes({first, second, firstAt});
}
#endif

#if defined(REZIROD_AVX2)
// Unaligned loads and stores only, and no vector array, so that nothing
// 32 bytes wide needs an aligned place on the stack (which the Windows
// builds' compiler does not give).
REZIROD_AVX2_TARGET Least DistancesAvx2(const Vec& t, const float* const rows[4], std::size_t n,
                                        std::size_t skip, float* out) {
    __m256 first = _mm256_set1_ps(kFarAway * kFarAway), second = first;
    __m256i firstAt = _mm256_setzero_si256(), place = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i step = _mm256_set1_epi32(8);
    const __m256 t0 = _mm256_set1_ps(static_cast<float>(t[0]));
    const __m256 t1 = _mm256_set1_ps(static_cast<float>(t[1]));
    const __m256 t2 = _mm256_set1_ps(static_cast<float>(t[2]));
    const __m256 t3 = _mm256_set1_ps(static_cast<float>(t[3]));
    const float *const r0 = rows[0], *const r1 = rows[1], *const r2 = rows[2], *const r3 = rows[3];
    for (std::size_t i = 0; i < n; i += 8) {
        const __m256 e0 = _mm256_sub_ps(t0, _mm256_loadu_ps(r0 + i));
        const __m256 e1 = _mm256_sub_ps(t1, _mm256_loadu_ps(r1 + i));
        const __m256 e2 = _mm256_sub_ps(t2, _mm256_loadu_ps(r2 + i));
        const __m256 e3 = _mm256_sub_ps(t3, _mm256_loadu_ps(r3 + i));
        // Summed in the order of the other forms, whose first sum, to 0, is
        // the square itself.
        __m256 d = _mm256_mul_ps(e0, e0);
        d = _mm256_add_ps(d, _mm256_mul_ps(e1, e1));
        d = _mm256_add_ps(d, _mm256_mul_ps(e2, e2));
        d = _mm256_add_ps(d, _mm256_mul_ps(e3, e3));
        _mm256_storeu_ps(out + i, d);
        if (skip - i < 8) {
            out[skip] = kFarAway * kFarAway;
            d = _mm256_loadu_ps(out + i);
        }
        const __m256 nearer = _mm256_cmp_ps(d, first, _CMP_LT_OQ);
        firstAt = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(firstAt), _mm256_castsi256_ps(place), nearer));
        place = _mm256_add_epi32(place, step);
        second = _mm256_min_ps(second, _mm256_max_ps(first, d));
        first = _mm256_min_ps(first, d);
    }
    return OfLanes(Merge({_mm256_castps256_ps128(first), _mm256_castps256_ps128(second),
                          _mm256_castsi256_si128(firstAt)},
                         {_mm256_extractf128_ps(first, 1), _mm256_extractf128_ps(second, 1),
                          _mm256_extracti128_si256(firstAt, 1)}));
}
#endif

// The places of `rounded` (`n`, a multiple of 8) at `within` or below, into
// `at`; how many.
[[gnu::always_inline]] inline std::size_t WithinPlain(const float* rounded, std::size_t n,
                                                      float within, std::uint16_t* at) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        at[count] = static_cast<std::uint16_t>(i);
        count += rounded[i] <= within;
    }
    return count;
}

#if defined(REZIROD_SSE2)
REZIROD_SSE2_TARGET std::size_t WithinSse2(const float* rounded, std::size_t n, float within,
                                           std::uint16_t* at) {
    const __m128 w = _mm_set1_ps(within);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += 4) {
        auto mask =
            static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(_mm_load_ps(rounded + i), w)));
        for (; mask != 0; mask &= mask - 1)
            at[count++] =
                static_cast<std::uint16_t>(i + static_cast<unsigned>(__builtin_ctz(mask)));
    }
    return count;
}
#endif

#if defined(REZIROD_AVX2)
REZIROD_AVX2_TARGET std::size_t WithinAvx2(const float* rounded, std::size_t n, float within,
                                           std::uint16_t* at) {
    const __m256 w = _mm256_set1_ps(within);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += 8) {
        auto mask = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(rounded + i), w, _CMP_LE_OQ)));
        for (; mask != 0; mask &= mask - 1)
            at[count++] =
                static_cast<std::uint16_t>(i + static_cast<unsigned>(__builtin_ctz(mask)));
    }
    return count;
}
#endif

std::size_t Within(const float* rounded, std::size_t n, float within, std::uint16_t* at) {
#if defined(REZIROD_AVX2)
    if (HaveAvx2()) return WithinAvx2(rounded, n, within, at);
#endif
#if defined(REZIROD_SSE2)
    if (HaveSse2()) return WithinSse2(rounded, n, within, at);
#endif
    return WithinPlain(rounded, n, within, at);
}

// With the place `skip` (if below n) as far as the padding.
Least Distances(const Vec& t, const float* const rows[4], std::size_t n, std::size_t skip,
                float* out) {
#if defined(REZIROD_AVX2)
    if (HaveAvx2()) return DistancesAvx2(t, rows, n, skip, out);
#endif
#if defined(REZIROD_SSE2)
    if (HaveSse2()) return DistancesSse2(t, rows, n, skip, out);
#endif
    return DistancesPlain(t, rows, n, skip, out);
}

}  // namespace

std::size_t Nearest::RunOf(std::int64_t key) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(key, 0, kTopKey)) / kKeyRun;
}

std::uint8_t Nearest::FindAll(const Vec& t, std::int64_t bound, std::int64_t& distance,
                              double& others) const {
    return FindAllBut(t, bound, kNoItem, distance, &others);
}

std::uint8_t Nearest::FindAll(const Vec& t, std::int64_t bound, std::int64_t& distance) const {
    return FindAllBut(t, bound, kNoItem, distance, nullptr);
}

std::uint8_t Nearest::FindOther(const Vec& t, int except, std::int64_t& distance) const {
    const std::int16_t item = except >= 0 ? m_itemOf[static_cast<std::size_t>(except)] : kOut;
    if (item == kOut || m_n < 2) {
        if (item != kOut) {
            distance = kFar;  // the only colour left out
            return 0;
        }
        return FindAllBut(t, kFar, kNoItem, distance, nullptr);
    }
    // The nearest other colour b of `except` (a) is no farther from t than
    // |ta| + |ab|: a bound, rounded up.
    const std::int64_t alone = m_alone[static_cast<std::size_t>(except)];
    const double reach =
        std::sqrt(static_cast<double>(Distance(t, m_items[static_cast<std::size_t>(item)].p))) +
        std::sqrt(static_cast<double>(alone));
    const auto bound = static_cast<std::int64_t>(reach * reach * (1 + 1e-9)) + 2;
    return FindAllBut(t, bound, static_cast<std::size_t>(item), distance, nullptr);
}

std::uint8_t Nearest::FindAllBut(const Vec& t, std::int64_t bound, std::size_t skip,
                                 std::int64_t& distance, double* others) const {
    // Only colours whose sums are within 2 sqrt(bound) of t's can be as near
    // as `bound` (a distance of d^2 / 4 at least for sums d apart); for a
    // bound on the others, kWiden times that. In single precision the root
    // is within a few parts in 2^24 of the exact one, less than the 2 added.
    // The run of the items is widened to the whole runs of kKeyRun sums
    // that hold its ends, then to whole blocks of 8: more colours, never
    // fewer.
    const std::int64_t key = SumKey(t);
    const float root = std::sqrt(static_cast<float>(bound));
    const auto reach =
        static_cast<std::int64_t>(root * (others != nullptr ? 2 * kWiden : 2.0f)) + 2;
    const Item* const items = m_items.data();
    const std::size_t lo = m_below[RunOf(key - reach)];
    const std::size_t hi = m_below[RunOf(key + reach) + 1];
    const std::size_t begin = lo / 8 * 8;
    const std::size_t end = std::min((hi + 7) / 8 * 8, (m_n + 7) / 8 * 8);
    const float* const rows[4] = {m_rows[0].data() + begin, m_rows[1].data() + begin,
                                  m_rows[2].data() + begin, m_rows[3].data() + begin};
    alignas(32) std::array<float, kPadded> rounded;
    const Least least =
        Distances(t, rows, end - begin, skip - begin, rounded.data());  // past the end when outside
    if (least.first >= kFarAway) {
        distance = kFar;  // none but the one left out
        if (others != nullptr) *others = 0;
        return 0;
    }
    // Every colour whose exact distance could be the least has a rounded
    // one within the error of the least rounded one: most often the least
    // alone, the next being beyond.
    const auto within =
        static_cast<float>(static_cast<double>(least.first) * (1 + 2 * kSingleError));
    std::int64_t best = kFar;
    std::uint8_t slot = 0;
    std::size_t looked = 1;
    if (least.second > within) {
        const Item& item = items[begin + least.at];
        best = Distance(t, item.p);
        slot = item.slot;
    } else {
        std::array<std::uint16_t, kPadded> at;
        looked = Within(rounded.data(), end - begin, within, at.data());
        for (std::size_t j = 0; j < looked; ++j) {
            const Item& item = items[begin + at[j]];
            const std::int64_t d = Distance(t, item.p);
            if (d < best || (d == best && item.slot < slot)) {
                best = d;
                slot = item.slot;
            }
        }
    }
    distance = best;
    if (others == nullptr) return slot;
    // The others looked at: beyond the second least rounded distance, or
    // with more than one close, the least. Those not looked at: half their
    // sums' distance from t's.
    // The root in single precision: it and the product each round by half
    // a part in 2^24, far less than the margin, four times the root's share
    // (half) of the distances' error.
    const float below = looked == 1 ? least.second : least.first;  // a sum of squares
    double bounded =
        below >= kFarAway ? 1e30 : static_cast<double>(std::sqrt(below) * (1 - 4 * kSingleErrorF));
    if (begin > 0) bounded = std::min(bounded, static_cast<double>(key - items[begin - 1].key) / 2);
    if (end < m_n) bounded = std::min(bounded, static_cast<double>(items[end].key - key) / 2);
    *others = bounded * (1 - 1e-12);
    return slot;
}

void Nearest::Build(const Slots& slots, bool freeOnly, std::size_t looks, bool lists) {
    m_n = 0;
    for (std::size_t k = 0; k < kPaletteEntries; ++k)
        if (slots[k].active && !(freeOnly && slots[k].fixed))
            m_items[m_n++] = Item{SumKey(slots[k].p), slots[k].p, static_cast<std::uint8_t>(k)};
    std::sort(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_n),
              [](const Item& a, const Item& b) {
                  return a.key != b.key ? a.key < b.key : a.slot < b.slot;
              });
    for (std::size_t run = 0, i = 0; run < kKeyRuns; ++run) {
        while (i < m_n && m_items[i].key < static_cast<std::int64_t>(run * kKeyRun)) ++i;
        m_below[run] = static_cast<std::uint16_t>(i);
    }
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t i = 0; i < m_n; ++i) m_rows[c][i] = static_cast<float>(m_items[i].p[c]);
        for (std::size_t i = m_n; i < kPadded; ++i) m_rows[c][i] = kFarAway;
    }
    m_itemOf.fill(kOut);
    m_alone.fill(0);
    for (std::size_t i = 0; i < m_n; ++i) m_itemOf[m_items[i].slot] = static_cast<std::int16_t>(i);
    m_hasAround = false;
    if (m_n == 0 || (lists && looks / m_n < kLooksForAlone)) return;
    const bool around = lists && looks / m_n >= kLooksForAround && m_n > 1;
    if (!around) {
        // The nearest other colour alone: no list, no memory. Each looked
        // for as FindAll looks, all the others at once (kFar when alone),
        // among those whose sums are near enough: the nearest of the few
        // next to it by sum is no nearer than the nearest of all, so it
        // bounds the look.
        for (std::size_t i = 0; i < m_n; ++i) {
            std::int64_t bound = kFar;
            const std::size_t lo = i >= kNeighbours ? i - kNeighbours : 0;
            const std::size_t hi = std::min(m_n, i + kNeighbours + 1);
            for (std::size_t j = lo; j < hi; ++j)
                if (j != i) bound = std::min(bound, Distance(m_items[i].p, m_items[j].p));
            std::int64_t d = 0;
            FindAllBut(m_items[i].p, bound, i, d, nullptr);
            m_alone[m_items[i].slot] = d;
        }
        return;
    }
    // The search is made once a round: its memory is kept from one to the
    // next.
    if (m_capacity < m_n * m_n) {
        if (!m_others.Allocate(m_n * m_n)) {
            m_capacity = 0;
            return;  // the look by sums alone, as good
        }
        m_capacity = m_n * m_n;
    }
    Array<std::uint64_t>& rows = m_others;
    for (std::size_t i = 0; i < m_n; ++i)
        for (std::size_t j = i + 1; j < m_n; ++j) {
            const auto d = static_cast<std::uint64_t>(Distance(m_items[i].p, m_items[j].p));
            rows[i * m_n + j - 1] = d << 8 | j;
            rows[j * m_n + i] = d << 8 | i;
        }
    for (std::size_t i = 0; i < m_n; ++i) {
        std::uint64_t* row = &rows[i * m_n];
        const std::size_t n = m_n - 1;
        const std::size_t sorted = std::min(n, kSortedOthers);
        std::nth_element(row, row + sorted - 1, row + n);
        std::sort(row, row + sorted - 1);
        m_alone[m_items[i].slot] = static_cast<std::int64_t>(row[0] >> 8);
    }
    m_hasAround = around;
}

}  // namespace rezirod::reduce
