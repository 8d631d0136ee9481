// Vector: the processor check, the plain byte scan, and the choice of the loops for a level.
#include "Vector.h"
#include <algorithm>
#include <cstring>

namespace strindle {

#if STRINDLE_X86
extern const VectorKernels kSse2Kernels;   // VectorSse2.cpp
extern const VectorKernels kAvx2Kernels;   // VectorAvx2.cpp
#endif

VectorLevel DetectVectorLevel()
{
    static const VectorLevel level = [] {
        VectorLevel best = VectorLevel::None;
#if STRINDLE_X86
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))   // also asks whether the system saves the wide registers
            best = VectorLevel::Avx2;
        else if (__builtin_cpu_supports("sse2"))
            best = VectorLevel::Sse2;
#endif
        return best;
    }();
    return level;
}

const char* VectorLevelName(VectorLevel level)
{
    switch (level) {
    case VectorLevel::Avx2: return "avx2";
    case VectorLevel::Sse2: return "sse2";
    case VectorLevel::None: break;
    }
    return "none";
}

namespace {

// Eight bytes per step with integer arithmetic: a word holds c exactly where word ^ pattern
// has a zero byte, and (v - 0x01..) & ~v & 0x80.. is non-zero exactly when v has one.
const unsigned char* FindBytePlain(const unsigned char* p, const unsigned char* end, unsigned char c)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const uint64_t pattern = kOnes * c;
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        w ^= pattern;
        if ((w - kOnes) & ~w & kHighs)
            break;
        p += 8;
    }
    while (p < end && *p != c)
        ++p;
    return p;
}

// The same words, for the first byte that is not c: a word of c alone is the pattern.
const unsigned char* SkipBytePlain(const unsigned char* p, const unsigned char* end, unsigned char c)
{
    const uint64_t pattern = 0x0101010101010101ull * c;
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (w != pattern)
            break;
        p += 8;
    }
    while (p < end && *p == c)
        ++p;
    return p;
}

// Plain code has only the byte scans; the rest is left to the callers' scalar loops.
const VectorKernels kPlainKernels{VectorLevel::None, FindBytePlain, SkipBytePlain, nullptr, {}, {}, nullptr};

}   // namespace

const VectorKernels& KernelsFor(VectorLevel level)
{
    switch (std::min(level, DetectVectorLevel())) {
#if STRINDLE_X86
    case VectorLevel::Avx2: return kAvx2Kernels;
    case VectorLevel::Sse2: return kSse2Kernels;
#endif
    default: return kPlainKernels;
    }
}

}   // namespace strindle
