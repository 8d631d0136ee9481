// VectorAvx2: the engine's vector loops at 32 bytes per compare (AVX2).
#include "Vector.h"
#if STRINDLE_X86
#include <cstring>
#include <immintrin.h>

STRINDLE_TARGET_BEGIN("avx2")

namespace strindle {
namespace {

struct Avx2
{
    using Vec = __m256i;
    static constexpr size_t kWidth = 32;

    static Vec Splat(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    static Vec Load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(unsigned char* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vec Zero() { return _mm256_setzero_si256(); }
    static Vec Eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static uint32_t Mask(Vec v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
    static Vec Blend(Vec mask, Vec with, Vec in) { return _mm256_blendv_epi8(in, with, mask); }
    // The two 128-bit lanes are shifted as one: the upper half of prev goes below cur's lower half.
    template <int J> static Vec Later(Vec prev, Vec cur)
    {
        return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - J);
    }
    // AVX2 implies the population count instruction.
    using Sums = uint64_t;
    static Sums NoSums() { return 0; }
    static Sums SumStarts(Sums sums, Vec starts)
    {
        return sums + static_cast<unsigned>(__builtin_popcount(Mask(starts)));
    }
    static uint64_t Total(Sums sums) { return sums; }
};

}   // namespace
}   // namespace strindle

#include "VectorLoops.h"

namespace strindle {
extern const VectorKernels kAvx2Kernels = KernelsOf<Avx2>(VectorLevel::Avx2);
}   // namespace strindle

STRINDLE_TARGET_END
#endif
