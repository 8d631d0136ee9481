// VectorLoops: every vector loop of the engine, written once over the vector width V.
//
// Included only by the file of each width (VectorSse2.cpp, VectorAvx2.cpp), after it has turned
// on its instructions for the functions that follow and defined V:
//   Vec, kWidth (16 or 32), Splat, Load, Store, Zero, Eq, And, Or, Mask (the top bit of each byte,
//   byte 0 at bit 0), Blend(mask, with, in), Later<J>(prev, cur) (byte x is byte x - J of the
//   sequence prev:cur), and Sums, NoSums, SumStarts(sums, starts) and Total(sums) to count the
//   0xFF bytes of many masks.
// Everything here has internal linkage, so no function compiled for one width is ever taken
// for another.
#pragma once
#include "Vector.h"
#include <cstring>

namespace strindle {
namespace {

// ---------------------------------------------------------------- byte scan

// VectorKernels::findByte (kStopOnEqual) and skipByte: the first byte from p on that equals c, or
// that differs from it; end where there is none. A 64-byte step that only asks whether any byte
// stops the scan, then the width, then bytes.
template <class V, bool kStopOnEqual>
const unsigned char* ScanByteLoop(const unsigned char* p, const unsigned char* end, unsigned char c)
{
    using Vec = typename V::Vec;
    constexpr uint32_t kAll = static_cast<uint32_t>((uint64_t{1} << V::kWidth) - 1);
    // The lanes that stop the scan, from the mask of the lanes equal to c.
    const auto stops = [](uint32_t equal) { return kStopOnEqual ? equal : ~equal & kAll; };
    const Vec v = V::Splat(c);
    while (end - p >= 64) {
        // Any lane equal in one of the four vectors (find), or equal in all four (skip).
        Vec lanes = V::Eq(V::Load(p), v);
#pragma GCC unroll 4
        for (size_t k = V::kWidth; k < 64; k += V::kWidth)
            lanes = kStopOnEqual ? V::Or(lanes, V::Eq(V::Load(p + k), v)) : V::And(lanes, V::Eq(V::Load(p + k), v));
        if (stops(V::Mask(lanes)) != 0)
            break;
        p += 64;
    }
    while (end - p >= static_cast<ptrdiff_t>(V::kWidth)) {
        const uint32_t m = stops(V::Mask(V::Eq(V::Load(p), v)));
        if (m != 0)
            return p + __builtin_ctz(m);
        p += V::kWidth;
    }
    while (p < end && (*p == c) != kStopOnEqual)
        ++p;
    return p;
}

// ---------------------------------------------------------------- rare-byte windows

// 0xFF in byte i where start at + i has all three rare bytes in place: kWidth starts.
template <class V>
inline typename V::Vec RareStarts(const unsigned char* at, const RareBytes& rare, const typename V::Vec* v)
{
    return V::And(V::And(V::Eq(V::Load(at + rare.offset[0]), v[0]), V::Eq(V::Load(at + rare.offset[1]), v[1])),
                  V::Eq(V::Load(at + rare.offset[2]), v[2]));
}

// VectorKernels::rareWindow.
template <class V>
size_t RareWindowLoop(const unsigned char* hay, size_t start, size_t starts, const RareBytes& rare, uint64_t& mask)
{
    const typename V::Vec v[3] = {V::Splat(rare.byte[0]), V::Splat(rare.byte[1]), V::Splat(rare.byte[2])};
    for (; start + 64 <= starts; start += 64) {
        const unsigned char* at = hay + start;
        uint64_t m = 0;
#pragma GCC unroll 4
        for (size_t k = 0; k < 64; k += V::kWidth)
            m |= static_cast<uint64_t>(V::Mask(RareStarts<V>(at + k, rare, v))) << k;
        if (m != 0) {
            mask = m;
            return start;
        }
    }
    mask = 0;
    return start;
}

// ---------------------------------------------------------------- short find strings

// 0xFF in byte i where the N-byte find string (splatted in f) starts at p + i: kWidth starts,
// reading N - 1 bytes past them.
template <class V, int N> inline typename V::Vec Starts(const unsigned char* p, const typename V::Vec* f)
{
    typename V::Vec e = V::Eq(V::Load(p), f[0]);
    if constexpr (N > 1)
        e = V::And(e, V::Eq(V::Load(p + 1), f[1]));
    if constexpr (N > 2)
        e = V::And(e, V::Eq(V::Load(p + 2), f[2]));
    return e;
}

// VectorKernels::patchShort: a block's starts are computed before the block before it is stored, so
// stored bytes are never read again; the starts shifted by 1 and 2 bytes reach the later bytes
// of each occurrence, and the replacement's bytes are blended in there.
template <class V, int N>
size_t PatchShortLoop(unsigned char* p, size_t len, const unsigned char* find, const unsigned char* rep,
                      uint64_t& count)
{
    using Vec = typename V::Vec;
    Vec f[N], r[N];
    for (int k = 0; k < N; ++k) {
        f[k] = V::Splat(find[k]);
        r[k] = V::Splat(rep[k]);
    }
    Vec prev = V::Zero();
    typename V::Sums sums = V::NoSums();
    size_t i = 0;
    for (; i + V::kWidth + N - 1 <= len; i += V::kWidth) {
        const Vec cur = Starts<V, N>(p + i, f);
        Vec out = V::Blend(cur, r[0], V::Load(p + i));
        if constexpr (N > 1)
            out = V::Blend(V::template Later<1>(prev, cur), r[1], out);
        if constexpr (N > 2)
            out = V::Blend(V::template Later<2>(prev, cur), r[2], out);
        V::Store(p + i, out);
        sums = V::SumStarts(sums, cur);
        prev = cur;
    }
    count += V::Total(sums);
    // An occurrence starting in the last N - 1 bytes before i has only its start patched:
    // finish it, and end behind it (there is at most one, as none overlap).
    const uint32_t last = V::Mask(prev);
    for (size_t j = N - 1; j >= 1 && i > 0; --j)
        if ((last >> (V::kWidth - j)) & 1) {
            std::memcpy(p + i - j, rep, N);
            return i - j + N;
        }
    return i;
}

template <class V> inline void Copy64(unsigned char* d, const unsigned char* s)
{
#pragma GCC unroll 4
    for (size_t k = 0; k < 64; k += V::kWidth)
        V::Store(d + k, V::Load(s + k));
}

template <class V> inline void Copy32(unsigned char* d, const unsigned char* s)
{
#pragma GCC unroll 2
    for (size_t k = 0; k < 32; k += V::kWidth)
        V::Store(d + k, V::Load(s + k));
}

// VectorKernels::replaceShort: per 64-byte window, the run before each occurrence and the replacement
// after it, then the rest of the window. A run inside a window is shorter than 64 bytes, so each
// copy is one fixed 64-byte move (the overshoot is overwritten next, or lies in the out slack).
template <class V, int N>
size_t ReplaceShortLoop(const unsigned char* p, size_t len, const unsigned char* find, const unsigned char* rep,
                        size_t r, unsigned char* out, size_t room, size_t& produced, uint64_t& count)
{
    typename V::Vec f[N];
    for (int k = 0; k < N; ++k)
        f[k] = V::Splat(find[k]);
    size_t i = 0, pos = 0, o = 0;
    uint64_t found = 0;
    while (i + 128 + N <= len && o + ShortOutputPerWindow(N, r) <= room) {
        uint64_t m = 0;
#pragma GCC unroll 4
        for (size_t k = 0; k < 64; k += V::kWidth)
            m |= static_cast<uint64_t>(V::Mask(Starts<V, N>(p + i + k, f))) << k;
            // The first two occurrences of a window without a branch (text has about one a window):
            // a slot with none copies as one with one would, at the same place, and moves nothing on.
#pragma GCC unroll 2
        for (int slot = 0; slot < 2; ++slot) {
            const size_t hit = m != 0;
            const size_t s = i + static_cast<size_t>(LowestBit(m | (uint64_t{1} << 63)));
            const size_t run = (s - pos) & (0 - hit);
            Copy64<V>(out + o, p + pos);
            Copy32<V>(out + o + run, rep);
            o += (run + r) & (0 - hit);
            pos += (s + N - pos) & (0 - hit);
            found += hit;
            m &= m - 1;
        }
        for (; m != 0; m &= m - 1) {
            const size_t s = i + static_cast<size_t>(LowestBit(m));
            Copy64<V>(out + o, p + pos);
            o += s - pos;
            Copy32<V>(out + o, rep);
            o += r;
            pos = s + N;
            ++found;
        }
        Copy64<V>(out + o, p + pos);
        const size_t rest = pos < i + 64 ? i + 64 - pos : 0;
        o += rest;
        pos += rest;
        i += 64;
    }
    count += found;
    produced = o;
    return pos;
}

// ---------------------------------------------------------------- one find byte

// The set bits of m.
inline unsigned Population(uint64_t m)
{
    uint32_t a = static_cast<uint32_t>(m), b = static_cast<uint32_t>(m >> 32);
    a -= (a >> 1) & 0x55555555u, b -= (b >> 1) & 0x55555555u;
    a = (a & 0x33333333u) + ((a >> 2) & 0x33333333u), b = (b & 0x33333333u) + ((b >> 2) & 0x33333333u);
    a = (a + (a >> 4)) & 0x0F0F0F0Fu, b = (b + (b >> 4)) & 0x0F0F0F0Fu;
    return ((a + b) * 0x01010101u) >> 24;
}

// 32 input bytes whose occurrences are the bits of m, for a replacement of r <= 8 bytes, a byte
// at a time with no branch: one 8-byte store per byte, of the replacement where it is an
// occurrence and of the byte itself elsewhere, and the output moves on by r or 1. What lies past
// the output's end is overwritten next. Returns the output's new end.
inline unsigned char* AssembleBytes(const unsigned char* in, uint32_t m, uint64_t rep, size_t r, unsigned char* d)
{
    const size_t grow = r - 1;   // wraps for an empty replacement, which then moves by 0
#pragma GCC unroll 8
    for (size_t j = 0; j < 32; ++j, m >>= 1) {
        // All ones where the byte occurs: masks, not a condition, which a compiler may turn into a branch.
        const uint64_t hit = 0 - static_cast<uint64_t>(m & 1);
        const uint64_t w = (rep & hit) | (in[j] & ~hit);
        std::memcpy(d, &w, 8);
        d += 1 + (grow & static_cast<size_t>(hit));
    }
    return d;
}

// The same with a branch per byte, which costs less where the branches repeat from window to
// window (a periodic input) and are predicted.
inline unsigned char* AssembleBytesPredicted(const unsigned char* in, uint64_t m, uint64_t rep, size_t r,
                                             unsigned char* d)
{
    for (size_t j = 0; j < 64; ++j, m >>= 1) {
        if (m & 1) {
            std::memcpy(d, &rep, 8);
            d += r;
        } else {
            *d++ = in[j];
        }
    }
    return d;
}

// VectorKernels::replaceByte.
template <class V>
size_t ReplaceByteLoop(const unsigned char* p, size_t len, unsigned char b, const unsigned char* tile, size_t r,
                       unsigned char* out, size_t room, size_t& produced, uint64_t& count)
{
    // A window with this many occurrences or fewer is copied a run at a time.
    constexpr unsigned kFew = 12;
    const typename V::Vec f = V::Splat(b);
    const size_t tileLen = 64 * r;
    uint64_t repWord;   // the replacement as the byte loop stores it, where it is 8 bytes or shorter
    std::memcpy(&repWord, tile, 8);
    size_t i = 0, o = 0;
    uint64_t found = 0;
    uint64_t last = 0;   // the last window assembled without a branch: the same again takes the branches
    while (i + 128 <= len && o + ByteOutputPerWindow(r) <= room) {
        uint64_t m = 0;
#pragma GCC unroll 4
        for (size_t k = 0; k < 64; k += V::kWidth)
            m |= static_cast<uint64_t>(V::Mask(V::Eq(V::Load(p + i + k), f))) << k;
        if (m == 0) {
            Copy64<V>(out + o, p + i);
            o += 64;
        } else if (m == ~uint64_t{0}) {
            for (size_t k = 0; k < tileLen; k += 64)
                Copy64<V>(out + o + k, tile + k);
            o += tileLen;
            found += 64;
        } else if (r > 8 || Population(m) <= kFew) {
            size_t pos = i;
            for (; m != 0; m &= m - 1) {
                const size_t s = i + static_cast<size_t>(LowestBit(m));
                Copy64<V>(out + o, p + pos);
                o += s - pos;
                Copy32<V>(out + o, tile);
                o += r;
                pos = s + 1;
                ++found;
            }
            Copy64<V>(out + o, p + pos);
            o += i + 64 - pos;
        } else if (m == last) {
            found += Population(m);
            o = static_cast<size_t>(AssembleBytesPredicted(p + i, m, repWord, r, out + o) - out);
        } else {
            found += Population(m);
            unsigned char* d = out + o;
            for (size_t half = 0; half < 64; half += 32)
                d = AssembleBytes(p + i + half, static_cast<uint32_t>(m >> half), repWord, r, d);
            o = static_cast<size_t>(d - out);
            last = m;
        }
        i += 64;
    }
    count += found;
    produced = o;
    return i;
}

// ---------------------------------------------------------------- the table

template <class V> constexpr VectorKernels KernelsOf(VectorLevel level)
{
    return VectorKernels{
        level,
        ScanByteLoop<V, true>,
        ScanByteLoop<V, false>,
        RareWindowLoop<V>,
        {PatchShortLoop<V, 1>, PatchShortLoop<V, 2>, PatchShortLoop<V, 3>},
        {ReplaceShortLoop<V, 2>, ReplaceShortLoop<V, 3>},
        ReplaceByteLoop<V>,
    };
}

}   // namespace
}   // namespace strindle
