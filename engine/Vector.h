// Vector: the processor check, and the vector loops of each width behind one table of functions.
#pragma once
#include <cstddef>
#include <cstdint>

// The one test for x86 processors, where the vector loops exist; elsewhere only the plain code runs.
#if defined(__i386__) || defined(__x86_64__)
#define STRINDLE_X86 1
#else
#define STRINDLE_X86 0
#endif

// Turns on an instruction set ("sse2", "avx2") for every function defined up to
// STRINDLE_TARGET_END, with either compiler; the files of each vector width use it.
#define STRINDLE_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define STRINDLE_TARGET_BEGIN(isa)                                                                                     \
    STRINDLE_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define STRINDLE_TARGET_END STRINDLE_PRAGMA(clang attribute pop)
#else
#define STRINDLE_TARGET_BEGIN(isa) STRINDLE_PRAGMA(GCC push_options) STRINDLE_PRAGMA(GCC target(isa))
#define STRINDLE_TARGET_END STRINDLE_PRAGMA(GCC pop_options)
#endif

namespace strindle {

// The vector instructions a scan may use. The processor is asked once, at run time, so one
// executable runs everywhere: a build for old processors still uses the wide compares where
// they exist, and never executes them where they do not.
enum class VectorLevel : uint8_t {
    None,   // plain integer code only
    Sse2,   // 16 bytes per compare
    Avx2,   // 32 bytes per compare
};

// The best level this processor and this build support.
VectorLevel DetectVectorLevel();
const char* VectorLevelName(VectorLevel level);

// The three needle bytes a rare-byte scan looks for, at their offsets in the needle.
struct RareBytes
{
    size_t offset[3];
    unsigned char byte[3];
};

// The longest replacement the short-find window copy takes, and the output room it needs per
// 64 bytes of input when the find string has n bytes and the replacement r.
constexpr size_t kShortReplacementMax = 32;
constexpr size_t ShortOutputPerWindow(size_t n, size_t r)
{
    return 64 + (64 / n + 1) * r + 64;
}
// The output room the one-byte window copy needs per 64 bytes of input, for a replacement of r bytes.
constexpr size_t ByteOutputPerWindow(size_t r)
{
    return 64 * (r > 0 ? r : 1) + 64;
}

// The loops of one vector width. Each is O(len) with a fixed number of vector operations per
// width of input, whatever the input; the comments say what each promises.
struct VectorKernels
{
    VectorLevel level;

    // The first byte equal to c in [p, end), or end. Reads nothing outside [p, end).
    const unsigned char* (*findByte)(const unsigned char* p, const unsigned char* end, unsigned char c);
    // The first byte other than c in [p, end), or end. Reads nothing outside [p, end).
    const unsigned char* (*skipByte)(const unsigned char* p, const unsigned char* end, unsigned char c);

    // From start on, 64 starts at a time while start + 64 <= starts: the first window with a start
    // whose three rare bytes are all in place, its starts as bits (bit i for start + i) in mask,
    // and its first start returned. Without one, mask is 0 and the first start not looked at is
    // returned. Reads up to hay[starts - 1 + the largest rare offset]. Null without vector code.
    size_t (*rareWindow)(const unsigned char* hay, size_t start, size_t starts, const RareBytes& rare, uint64_t& mask);

    // patchShort[n - 1], for a find string of n = 1 to 3 bytes that cannot overlap itself, and a
    // replacement of the same length: overwrites every occurrence that starts before the returned
    // offset with rep (none crosses it), and adds their number to count. What is left, fewer
    // than width + n bytes, is for the caller to finish. Null without vector code.
    size_t (*patchShort[3])(unsigned char* p, size_t len, const unsigned char* find, const unsigned char* rep,
                            uint64_t& count);

    // replaceShort[n - 2], for a find string of n = 2 or 3 bytes that cannot overlap itself: copies
    // [p, p + len) to out with every occurrence replaced by rep (r <= kShortReplacementMax bytes,
    // 32 of them readable), 64 input bytes at a time while room allows ShortOutputPerWindow(n, r)
    // more and 128 + n input bytes remain. Returns the input consumed (no occurrence crosses it);
    // the bytes written go to produced; writes up to 64 bytes past them. Adds the occurrences
    // to count. Null without vector code.
    size_t (*replaceShort[2])(const unsigned char* p, size_t len, const unsigned char* find, const unsigned char* rep,
                              size_t r, unsigned char* out, size_t room, size_t& produced, uint64_t& count);

    // replaceByte, for a find string of the one byte b: copies [p, p + len) to out with every b
    // replaced by the r <= kShortReplacementMax bytes of rep, 64 input bytes at a time while room
    // allows ByteOutputPerWindow(r) more and 128 input bytes remain. tile holds rep 64 times over,
    // then 64 readable bytes (it is also where rep is read). A window with no b is copied whole,
    // one of b alone is the tile, one with a few (or any, for r > 8) is copied a run and a
    // replacement per occurrence, and any other is assembled a byte at a time without a branch,
    // one 8-byte store per byte. Returns the input consumed;
    // the bytes written go to produced; writes up to 64 bytes past them. Adds the occurrences to
    // count. Null without vector code.
    size_t (*replaceByte)(const unsigned char* p, size_t len, unsigned char b, const unsigned char* tile, size_t r,
                          unsigned char* out, size_t room, size_t& produced, uint64_t& count);
};

// The loops for level, capped at what this processor runs.
const VectorKernels& KernelsFor(VectorLevel level);

// The index of the lowest set bit of a non-zero mask, inline on 32-bit builds too (where the
// compiler's 64-bit builtin is a call into its runtime library).
inline unsigned LowestBit(uint64_t m)
{
    if constexpr (sizeof(void*) >= 8)
        return static_cast<unsigned>(__builtin_ctzll(m));
    const uint32_t low = static_cast<uint32_t>(m);
    return low != 0 ? static_cast<unsigned>(__builtin_ctz(low))
                    : 32u + static_cast<unsigned>(__builtin_ctz(static_cast<uint32_t>(m >> 32)));
}

}   // namespace strindle
