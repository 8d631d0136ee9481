// VectorSse2: the engine's vector loops at 16 bytes per compare (SSE2).
#include "Vector.h"
#if STRINDLE_X86
#include <cstring>
#include <immintrin.h>

// The region opens after the system headers and stays open past VectorLoops.h, so the loops
// instantiated for Sse2 are compiled with these instructions too.
STRINDLE_TARGET_BEGIN("sse2")

namespace strindle {
namespace {

struct Sse2
{
    using Vec = __m128i;
    static constexpr size_t kWidth = 16;

    static Vec Splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
    static Vec Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(unsigned char* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Vec Zero() { return _mm_setzero_si128(); }
    static Vec Eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static uint32_t Mask(Vec v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
    // Selects bit by bit, so each mask byte must be 0xFF or 0x00; anything else would mix the two
    // sources.
    static Vec Blend(Vec mask, Vec with, Vec in)
    {
        return _mm_or_si128(_mm_and_si128(mask, with), _mm_andnot_si128(mask, in));
    }
    template <int J> static Vec Later(Vec prev, Vec cur)
    {
        // The left shift moves bytes to higher indexes: for J = 1, bytes 1 to 15 take cur's 0 to
        // 14, and byte 0 takes prev's byte 15.
        return _mm_or_si128(_mm_slli_si128(cur, J), _mm_srli_si128(prev, 16 - J));
    }
    // SSE2 has no population count: each start adds 1 to a byte, summed per 8 bytes.
    using Sums = Vec;
    static Sums NoSums() { return _mm_setzero_si128(); }
    static Sums SumStarts(Sums sums, Vec starts)
    {
        // Three starts among the low 8 bytes add 3 to the low 64-bit lane.
        return _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(starts, _mm_set1_epi8(1)), _mm_setzero_si128()));
    }
    static uint64_t Total(Sums sums)
    {
        uint64_t lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
        return lanes[0] + lanes[1];
    }
};

}   // namespace
}   // namespace strindle

#include "VectorLoops.h"

namespace strindle {
// Without extern, a const at namespace scope would have internal linkage.
extern const VectorKernels kSse2Kernels = KernelsOf<Sse2>(VectorLevel::Sse2);
}   // namespace strindle

STRINDLE_TARGET_END
#endif
