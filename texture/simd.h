// Whether the texture code may use SSE2, and how it is switched on.
//
// SSE2 is part of every x86-64 target. A 32-bit x86 build may be for older
// processors, so there the SSE2 forms are compiled for SSE2 on their own
// (REZIROD_SSE2_TARGET) and used only when the processor reports it. Every
// other target uses the plain C++ forms.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define REZIROD_SSE2 1
#define REZIROD_SSE2_TARGET
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__i386__)
#define REZIROD_SSE2 1
#define REZIROD_SSE2_CHECKED 1
#define REZIROD_SSE2_TARGET __attribute__((target("sse2")))
#endif

#if defined(REZIROD_SSE2)
#include <emmintrin.h>
#endif

// AVX2 (its gathers) is never assumed: the forms that use it are compiled
// for it on their own and chosen at run time, on x86 with GCC or Clang.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define REZIROD_AVX2 1
#define REZIROD_AVX2_TARGET __attribute__((target("avx2")))
#include <immintrin.h>
#endif

// AVX-512 with its byte permutes (VBMI) is never assumed either. Its forms
// keep a palette's four byte planes in 16 of the 32 vector registers that
// only x86-64 has, and are left out of the Windows builds, whose compiler
// does not align the stack for the spill of a vector wider than 16 bytes.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(_WIN32)
#define REZIROD_AVX512 1
#define REZIROD_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif

namespace rezirod {

// True when the SSE2 forms may run on this processor.
inline bool HaveSse2() {
#if defined(REZIROD_SSE2_CHECKED)
    static const bool have = __builtin_cpu_supports("sse2");
    return have;
#elif defined(REZIROD_SSE2)
    return true;
#else
    return false;
#endif
}

// True when the AVX2 forms may run on this processor.
inline bool HaveAvx2() {
#if defined(REZIROD_AVX2)
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

// True when the AVX-512 forms may run on this processor (and the system
// keeps its registers).
inline bool HaveAvx512Vbmi() {
#if defined(REZIROD_AVX512)
    static const bool have =
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return have;
#else
    return false;
#endif
}

}  // namespace rezirod
