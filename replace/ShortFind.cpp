// ShortFind: a block at a time, the occurrence starts as a byte mask (0xFF where one starts),
// the mask shifted by 1 and 2 bytes to reach the later bytes of each occurrence, and the
// replacement's bytes blended in where the shifted masks are set. Only forward loads: a block's
// mask is computed before the block before it is stored, so stored bytes are never read again.
#include "ShortFind.h"
#include <cstring>
#if defined(__i386__) || defined(__x86_64__)
#define STRINDLE_X86 1
#include <immintrin.h>
#endif

namespace strindle {

bool CanPatchShortInPlace(VectorLevel level, const unsigned char* find, size_t n)
{
    if (level == VectorLevel::None || n < 1 || n > 3)
        return false;
    // A proper border (a prefix that is also a suffix) lets two occurrences overlap.
    for (size_t b = 1; b < n; ++b)
        if (std::memcmp(find, find + n - b, b) == 0)
            return false;
    return true;
}

#if defined(STRINDLE_X86)
namespace {

// The mask of occurrence starts in the W bytes at p (which must have N - 1 more readable after).
template <int N>
__attribute__((target("sse2"), always_inline)) inline __m128i Starts16(const unsigned char* p, const __m128i* f)
{
    __m128i e = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), f[0]);
    if (N > 1)
        e = _mm_and_si128(e, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), f[1]));
    if (N > 2)
        e = _mm_and_si128(e, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)), f[2]));
    return e;
}

// Byte x of the result is byte x - J of the 32-byte sequence prev:cur (prev's last bytes first).
template <int J>
__attribute__((target("sse2"), always_inline)) inline __m128i Later16(__m128i prev, __m128i cur)
{
    return _mm_or_si128(_mm_slli_si128(cur, J), _mm_srli_si128(prev, 16 - J));
}

__attribute__((target("sse2"), always_inline)) inline __m128i Blend16(__m128i mask, __m128i with, __m128i in)
{
    return _mm_or_si128(_mm_and_si128(mask, with), _mm_andnot_si128(mask, in));
}

template <int N>
__attribute__((target("sse2"))) size_t PatchSse2(unsigned char* p, size_t len, const unsigned char* find,
                                                 const unsigned char* rep, uint64_t& count, uint32_t& lastMask)
{
    __m128i f[3], r[3];
    for (int k = 0; k < 3; ++k) {
        f[k] = _mm_set1_epi8(static_cast<char>(find[k < N ? k : 0]));
        r[k] = _mm_set1_epi8(static_cast<char>(rep[k < N ? k : 0]));
    }
    __m128i prev = _mm_setzero_si128();
    __m128i sums = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    size_t i = 0;
    for (; i + 16 + N - 1 <= len; i += 16) {
        const __m128i cur = Starts16<N>(p + i, f);
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i out = Blend16(cur, r[0], in);
        if (N > 1)
            out = Blend16(Later16<1>(prev, cur), r[1], out);
        if (N > 2)
            out = Blend16(Later16<2>(prev, cur), r[2], out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), out);
        // SSE2 has no population count: each start adds 1 to a byte, summed per 8 bytes.
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(cur, one), _mm_setzero_si128()));
        prev = cur;
    }
    count += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    lastMask = static_cast<uint32_t>(_mm_movemask_epi8(prev)) << 16;
    return i;
}

template <int N>
__attribute__((target("avx2"), always_inline)) inline __m256i Starts32(const unsigned char* p, const __m256i* f)
{
    __m256i e = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), f[0]);
    if (N > 1)
        e = _mm256_and_si256(e, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), f[1]));
    if (N > 2)
        e = _mm256_and_si256(e, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)), f[2]));
    return e;
}

// Byte x of the result is byte x - J of the 64-byte sequence prev:cur.
template <int J>
__attribute__((target("avx2"), always_inline)) inline __m256i Later32(__m256i prev, __m256i cur)
{
    return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - J);
}

template <int N>
__attribute__((target("avx2"))) size_t PatchAvx2(unsigned char* p, size_t len, const unsigned char* find,
                                                 const unsigned char* rep, uint64_t& count, uint32_t& lastMask)
{
    __m256i f[3], r[3];
    for (int k = 0; k < 3; ++k) {
        f[k] = _mm256_set1_epi8(static_cast<char>(find[k < N ? k : 0]));
        r[k] = _mm256_set1_epi8(static_cast<char>(rep[k < N ? k : 0]));
    }
    __m256i prev = _mm256_setzero_si256();
    uint64_t found = 0;
    size_t i = 0;
    for (; i + 32 + N - 1 <= len; i += 32) {
        const __m256i cur = Starts32<N>(p + i, f);
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i out = _mm256_blendv_epi8(in, r[0], cur);
        if (N > 1)
            out = _mm256_blendv_epi8(out, r[1], Later32<1>(prev, cur));
        if (N > 2)
            out = _mm256_blendv_epi8(out, r[2], Later32<2>(prev, cur));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), out);
        found += static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(cur))));
        prev = cur;
    }
    count += found;
    lastMask = static_cast<uint32_t>(_mm256_movemask_epi8(prev));
    return i;
}

// One window: copies the run before each occurrence and the replacement after it, then the rest
// of the window. A run inside a window is shorter than 64 bytes, so each copy is one fixed
// 64-byte move (the overshoot is overwritten next, or lies in the buffer's slack).
#define STRINDLE_WINDOW_LOOP(COPY64, COPY32)                                                              \
    while (i + 128 + N <= len && o + ShortOutputPerWindow(N, r) <= room) {                               \
        uint64_t m = Starts64(p + i);                                                                    \
        for (; m != 0; m &= m - 1) {                                                                     \
            const size_t s = i + static_cast<size_t>(LowestBit(m));                                      \
            COPY64(out + o, p + pos);                                                                    \
            o += s - pos;                                                                                \
            COPY32(out + o, rep);                                                                        \
            o += r;                                                                                      \
            pos = s + N;                                                                                 \
            ++found;                                                                                     \
        }                                                                                                \
        COPY64(out + o, p + pos);                                                                        \
        const size_t rest = pos < i + 64 ? i + 64 - pos : 0;                                             \
        o += rest;                                                                                       \
        pos += rest;                                                                                     \
        i += 64;                                                                                         \
    }

template <int N>
__attribute__((target("sse2"))) size_t ReplaceSse2(const unsigned char* p, size_t len, const unsigned char* find,
                                                   const unsigned char* rep, size_t r, unsigned char* out,
                                                   size_t room, size_t& produced, uint64_t& count)
{
    __m128i f[3];
    for (int k = 0; k < 3; ++k)
        f[k] = _mm_set1_epi8(static_cast<char>(find[k < N ? k : 0]));
    auto Starts64 = [&f](const unsigned char* at) __attribute__((target("sse2"))) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(Starts16<N>(at, f))) |
                                     static_cast<uint32_t>(_mm_movemask_epi8(Starts16<N>(at + 16, f))) << 16) |
               static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(Starts16<N>(at + 32, f))) |
                                     static_cast<uint32_t>(_mm_movemask_epi8(Starts16<N>(at + 48, f))) << 16)
                   << 32;
    };
    auto copy64 = [](unsigned char* d, const unsigned char* s) __attribute__((target("sse2"))) {
        for (int k = 0; k < 64; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
    };
    auto copy32 = [](unsigned char* d, const unsigned char* s) __attribute__((target("sse2"))) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)));
    };
    size_t i = 0, pos = 0, o = 0;
    uint64_t found = 0;
    STRINDLE_WINDOW_LOOP(copy64, copy32)
    count += found;
    produced = o;
    return pos;
}

template <int N>
__attribute__((target("avx2"))) size_t ReplaceAvx2(const unsigned char* p, size_t len, const unsigned char* find,
                                                   const unsigned char* rep, size_t r, unsigned char* out,
                                                   size_t room, size_t& produced, uint64_t& count)
{
    __m256i f[3];
    for (int k = 0; k < 3; ++k)
        f[k] = _mm256_set1_epi8(static_cast<char>(find[k < N ? k : 0]));
    auto Starts64 = [&f](const unsigned char* at) __attribute__((target("avx2"))) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(Starts32<N>(at, f)))) |
               static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(Starts32<N>(at + 32, f)))) << 32;
    };
    auto copy64 = [](unsigned char* d, const unsigned char* s) __attribute__((target("avx2"))) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)));
    };
    auto copy32 = [](unsigned char* d, const unsigned char* s) __attribute__((target("avx2"))) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    };
    size_t i = 0, pos = 0, o = 0;
    uint64_t found = 0;
    STRINDLE_WINDOW_LOOP(copy64, copy32)
    count += found;
    produced = o;
    return pos;
}

#undef STRINDLE_WINDOW_LOOP

} // namespace
#endif

size_t ReplaceShortInto(VectorLevel level, const unsigned char* p, size_t len, const unsigned char* find, size_t n,
                        const unsigned char* rep, size_t r, unsigned char* out, size_t room, size_t& produced,
                        uint64_t& count)
{
    produced = 0;
#if defined(STRINDLE_X86)
    if (level == VectorLevel::Avx2)
        return n == 2 ? ReplaceAvx2<2>(p, len, find, rep, r, out, room, produced, count)
                      : ReplaceAvx2<3>(p, len, find, rep, r, out, room, produced, count);
    if (level == VectorLevel::Sse2)
        return n == 2 ? ReplaceSse2<2>(p, len, find, rep, r, out, room, produced, count)
                      : ReplaceSse2<3>(p, len, find, rep, r, out, room, produced, count);
#endif
    (void)p, (void)len, (void)find, (void)n, (void)rep, (void)r, (void)out, (void)room, (void)count;
    return 0;
}

size_t PatchShortInPlace(VectorLevel level, unsigned char* p, size_t len, const unsigned char* find,
                         const unsigned char* rep, size_t n, uint64_t& count)
{
    size_t done = 0;
    uint32_t last = 0;   // the last block's starts, its last byte at bit 31
#if defined(STRINDLE_X86)
    if (level == VectorLevel::Avx2)
        done = n == 1 ? PatchAvx2<1>(p, len, find, rep, count, last)
             : n == 2 ? PatchAvx2<2>(p, len, find, rep, count, last)
                      : PatchAvx2<3>(p, len, find, rep, count, last);
    else if (level == VectorLevel::Sse2)
        done = n == 1 ? PatchSse2<1>(p, len, find, rep, count, last)
             : n == 2 ? PatchSse2<2>(p, len, find, rep, count, last)
                      : PatchSse2<3>(p, len, find, rep, count, last);
#endif
    // An occurrence starting in the last n - 1 bytes before done has its start patched and
    // the rest not yet: finish it, and end behind it (at most one, as none overlap).
    for (size_t j = n - 1; j >= 1 && done > 0; --j)
        if ((last >> (32 - j)) & 1) {
            std::memcpy(p + done - j, rep, n);
            return done - j + n;
        }
    return done;
}

} // namespace strindle
