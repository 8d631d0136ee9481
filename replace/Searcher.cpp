// Searcher: rare-byte prefilter (byte scan, then vector compares) with a Knuth-Morris-Pratt fallback.
#include "Searcher.h"
#include <algorithm>
#include <cstring>
#if defined(__i386__) || defined(__x86_64__)
#define STRINDLE_X86 1
#include <immintrin.h>
#endif

namespace strindle {

// ---------------------------------------------------------------- the processor

VectorLevel DetectVectorLevel()
{
    // The processor is asked once, on the first call; later calls return the stored answer.
    // Initialising a local static is thread-safe in C++, so first calls may race.
    static const VectorLevel level = [] {
        VectorLevel best = VectorLevel::None;
#if defined(STRINDLE_X86)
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

// ---------------------------------------------------------------- byte scans

namespace {

// Eight bytes per step with integer arithmetic: a word holds c exactly where word ^ pattern
// has a zero byte, and (v - 0x01..) & ~v & 0x80.. is non-zero exactly when v has one.
const unsigned char* FindByteScalar(const unsigned char* p, const unsigned char* end, unsigned char c)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    // The multiplication copies c into all eight bytes: 0x41 becomes 0x4141414141414141.
    const uint64_t pattern = kOnes * c;
    while (end - p >= 8) {
        uint64_t w;
        // memcpy makes the load legal at any alignment; the loop condition keeps it from reading
        // past end.
        std::memcpy(&w, p, 8);
        w ^= pattern;
        // The test says only that the word holds c somewhere. p stays at the word's start and the
        // byte loop below finds the first place, so the result does not depend on byte order.
        if ((w - kOnes) & ~w & kHighs)
            break;
        p += 8;
    }
    // Runs over the word that hit, or over the last bytes, fewer than eight. Without a hit p
    // reaches end, which is the "not found" result of all the byte scans.
    while (p < end && *p != c)
        ++p;
    return p;
}

#if defined(STRINDLE_X86)
__attribute__((target("sse2"))) const unsigned char* FindByteSse2(const unsigned char* p, const unsigned char* end,
                                                                 unsigned char c)
{
    const __m128i v = _mm_set1_epi8(static_cast<char>(c));
    // Four compares are joined into one branch per 64 bytes. On a hit p is not advanced, and the
    // 16-byte loop goes over the same block again to find the exact byte.
    while (end - p >= 64) {
        const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v);
        const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), v);
        const __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), v);
        const __m128i e = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), v);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(d, e))) != 0)
            break;
        p += 64;
    }
    while (end - p >= 16) {
        const unsigned m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v)));
        // Bit i of m stands for byte p[i], so the lowest set bit is the first hit. The zero test
        // must come first, as __builtin_ctz is undefined for 0.
        if (m != 0)
            return p + __builtin_ctz(m);
        p += 16;
    }
    while (p < end && *p != c)
        ++p;
    return p;
}

__attribute__((target("avx2"))) const unsigned char* FindByteAvx2(const unsigned char* p, const unsigned char* end,
                                                                 unsigned char c)
{
    const __m256i v = _mm256_set1_epi8(static_cast<char>(c));
    // The same plan as the SSE2 scan with two 32-byte compares per step: a block that hits is left
    // for the next loop to locate the byte in.
    while (end - p >= 64) {
        const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v);
        const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), v);
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0)
            break;
        p += 64;
    }
    while (end - p >= 32) {
        const unsigned m = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v)));
        if (m != 0)
            return p + __builtin_ctz(m);
        p += 32;
    }
    while (p < end && *p != c)
        ++p;
    return p;
}
#endif

} // namespace

const unsigned char* FindByte(VectorLevel level, const unsigned char* p, const unsigned char* end, unsigned char c)
{
#if defined(STRINDLE_X86)
    // The level is taken at its word: the caller must pass one the processor supports, such as the
    // level a Searcher has already capped.
    if (level == VectorLevel::Avx2)
        return FindByteAvx2(p, end, c);
    if (level == VectorLevel::Sse2)
        return FindByteSse2(p, end, c);
#endif
    (void)level;
    return FindByteScalar(p, end, c);
}

// ---------------------------------------------------------------- set-up

uint8_t ByteCommonness(unsigned char b)
{
    // Letters by their share of English text; blanks, line ends and digits as in text and code.
    static const char kLetterOrder[] = "etaoinshrdlucmwfgypbvkjxqz";
    // From 250 for 'e' down to 150 for 'z', four per place in the order. The capitals below run
    // from 150 down to 75. The order string holds all 26 letters, so strchr finds each one.
    if (b >= 'a' && b <= 'z')
        return static_cast<uint8_t>(250 - 4 * (std::strchr(kLetterOrder, b) - kLetterOrder));
    if (b >= 'A' && b <= 'Z')
        return static_cast<uint8_t>(150 - 3 * (std::strchr(kLetterOrder, b - 'A' + 'a') - kLetterOrder));
    if (b == ' ')
        return 255;
    if (b == '\n' || b == '\r')
        return 200;
    if (b == '\t' || b == ',' || b == '.' || (b >= '0' && b <= '9'))
        return 160;
    if (b == 0 || b == 0xFF)
        return 120;
    if (b > ' ' && b < 0x7F)
        return 100;
    // What is left, control bytes and bytes from 0x7F to 0xFE, ranks as rarest and is therefore
    // preferred as a filter byte.
    return 30;
}

// The cap compares enum values, so it relies on VectorLevel rising with capability. The needle
// must not be empty: the offsets chosen below would have nothing to point at.
Searcher::Searcher(std::string_view needle, VectorLevel level)
    : m_needle(needle), m_level(std::min(level, DetectVectorLevel()))
{
    const size_t n = m_needle.size();
    // Three distinct offsets where the needle allows, the rarer bytes first; among equally
    // rare bytes the later offset wins, so a needle of one repeated byte is tested at its end.
    auto rarity = [this](size_t i) { return ByteCommonness(static_cast<unsigned char>(m_needle[i])); };
    // Example: in "the", h scores 222, t 246 and e 250, so the offsets become 1, 0, 2. Offset 0 of
    // the three is the one the byte scan looks for, so it gets the rarest byte.
    for (int r = 0; r < 3; ++r) {
        bool found = false;
        for (size_t i = 0; i < n; ++i) {
            if ((r > 0 && i == m_rare[0]) || (r > 1 && i == m_rare[1]))
                continue;
            // found is tested first because m_rare[r] holds no choice of this round until then.
            // The <= is what lets a later offset win a tie.
            if (!found || rarity(i) <= rarity(m_rare[r])) {
                m_rare[r] = i;
                found = true;
            }
        }
        // A needle of one or two bytes runs out of offsets and repeats the last one: "ab" gives 1,
        // 0, 0. The filter then tests a byte twice, which changes no result.
        if (!found)
            m_rare[r] = m_rare[r - 1];
    }
    // Up to three bytes, the chosen offsets cover the whole needle, so a filter hit is already an
    // occurrence and needs no compare.
    m_filterIsExact = n <= 3;
    // m_border[i] is the length of the longest proper prefix of needle[0..i] that is also its
    // suffix: "abab" gives 0, 0, 1, 2. FindKmp falls back along these lengths after a mismatch.
    m_border.assign(n, 0);
    for (size_t i = 1, k = 0; i < n; ++i) {
        while (k > 0 && m_needle[i] != m_needle[k])
            k = m_border[k - 1];
        if (m_needle[i] == m_needle[k])
            ++k;
        m_border[i] = static_cast<uint32_t>(k);
    }
}

// ---------------------------------------------------------------- the give-up rules

void Searcher::Retreat::ByteScanStop(uint64_t bytes, bool vectorScan)
{
    // Judged once per 256 stops: if they covered fewer than 256 * 64 = 16384 bytes, hits are too
    // close together for a call per hit, and the byte scan is given up, provided a vector scan can
    // take over.
    constexpr uint64_t kWindow = 256, kGap = 64;
    byteBytes += bytes;
    if (++byteStops == kWindow) {
        byteScan = !vectorScan || byteBytes >= kWindow * kGap;
        byteStops = byteBytes = 0;
    }
}

// Each false candidate may cost up to needle size compared bytes; once that outweighs eight
// times the positions passed, the linear scan is the better bet, from the next position on.
bool Searcher::Retreat::FalseCandidate(size_t pos, size_t needleSize)
{
    // The first 1024 false candidates are free. After that, with a 100-byte needle, the 1025th
    // costs up to 102500 byte compares and forces the retreat if at most 12812 positions have been
    // passed, since 8 * 12812 = 102496.
    if (++falseCandidates <= 1024 || falseCandidates * needleSize <= 8 * (scanned + pos + 1))
        return false;
    scanned += pos + 1;
    // The flag outlives the call: later FindMany calls go straight to the linear scan.
    linear = true;
    return true;
}

// ---------------------------------------------------------------- the strategies

size_t Searcher::Find(const unsigned char* hay, size_t len)
{
    size_t at;
    return FindMany(hay, len, &at, 1) == 1 ? at : npos;
}

// Offsets come out ascending and without overlap. Fewer than maxOut means the whole of hay was
// searched; on a full batch the caller goes on right behind the last occurrence, which is how the
// Replacer loops use it.
size_t Searcher::FindMany(const unsigned char* hay, size_t len, size_t* out, size_t maxOut)
{
    const size_t n = m_needle.size();
    // Also keeps len - n + 1 below from wrapping around.
    if (len < n || maxOut == 0)
        return 0;
    if (IsSingleByte()) {
        const unsigned char* end = hay + len;
        size_t found = 0;
        for (const unsigned char* p = hay; found < maxOut; ++p) {
            p = FindByte(m_level, p, end, Data()[0]);
            if (p == end)
                break;
            out[found++] = static_cast<size_t>(p - hay);
        }
        return found;
    }
    // The third field is the number of possible starts: 10 bytes and a 3-byte needle give 8,
    // offsets 0 to 7.
    Batch b{hay, len, len - n + 1, out, maxOut};
    if (m_retreat.linear) {
        ScanLinear(b);
        return b.found;
    }
    // The stages share the batch, each resuming where the one before left b.start and b.next: the
    // byte scan until it gives up or runs out, the vector scan over whole 64-start windows, then
    // the scalar tail. A stage that sets done ends the chain.
    ScanMemchr(b);
#if defined(STRINDLE_X86)
    if (!b.done && m_level == VectorLevel::Avx2)
        ScanAvx2(b);
    else if (!b.done && m_level == VectorLevel::Sse2)
        ScanSse2(b);
#endif
    if (!b.done)
        ScanScalarTail(b);
    // Batches that end early have already added their own progress to scanned, so adding len there
    // would count positions twice.
    if (!b.done)
        m_retreat.scanned += len;
    return b.found;
}

// Takes a start whose rare bytes match, and either records it or charges it as false. cand must
// lie below b.starts, so that all n bytes are inside hay, and not before b.next, or occurrences
// would overlap.
inline void Searcher::Candidate(Batch& b, size_t cand)
{
    const size_t n = m_needle.size();
    const unsigned char* at = b.hay + cand;
    if (m_filterIsExact || (at[n - 1] == Data()[n - 1] && std::memcmp(at, Data(), n - 1) == 0)) {
        b.out[b.found++] = cand;
        b.next = cand + n;
        if (b.found == b.maxOut) {
            // Only the part up to b.next counts as scanned, because the caller hands in the rest
            // again.
            m_retreat.scanned += b.next;
            b.done = true;
        }
    } else if (m_retreat.FalseCandidate(cand, n)) {
        // The linear scan resumes at b.start, which a vector scan has not kept current, so it is
        // set here.
        b.start = cand + 1;
        ScanLinear(b);
    }
}

void Searcher::ScanMemchr(Batch& b)
{
    const size_t o1 = m_rare[0], o2 = m_rare[1], o3 = m_rare[2];
    const unsigned char c1 = Data()[o1], c2 = Data()[o2], c3 = Data()[o3];
    // The scan looks for c1 at its place within the needle, so both its bounds are shifted by o1.
    // A hit before end then always maps to a valid start, and the reads at o2 and o3 stay inside
    // hay.
    const unsigned char* end = b.hay + b.starts + o1;
    while (!b.done && b.start < b.starts && m_retreat.byteScan) {
        const unsigned char* hit = FindByte(m_level, b.hay + b.start + o1, end, c1);
        if (hit == end) {
            // The stretch without a hit still counts as distance covered; otherwise rare hits
            // spread over many calls would look dense.
            m_retreat.byteBytes += b.starts - b.start;
            b.start = b.starts;
            return;
        }
        const size_t cand = static_cast<size_t>(hit - b.hay) - o1;
        // The distance is measured from the previous stop, so this must come before b.start moves.
        m_retreat.ByteScanStop(cand + 1 - b.start, HasVectorScan());
        b.start = cand + 1;
        if (b.hay[cand + o2] == c2 && b.hay[cand + o3] == c3) {
            Candidate(b, cand);
            // Jumps behind an accepted occurrence; after a false candidate b.next is not ahead and
            // b.start stands.
            b.start = std::max(b.start, b.next);
        } else if (m_retreat.FalseCandidate(cand, m_needle.size())) {
            ScanLinear(b);
        }
    }
}

#if defined(STRINDLE_X86)
namespace {

// Bit i set where start at + i has the three rare bytes in place: 16 starts.
__attribute__((target("sse2"), always_inline)) inline uint32_t Rare16(const unsigned char* at, size_t o1, size_t o2,
                                                                     size_t o3, __m128i v1, __m128i v2, __m128i v3)
{
    // Each load is shifted by its byte's offset in the needle, so lane i of all three compares
    // speaks about the same start, at + i.
    const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + o1)), v1);
    const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + o2)), v2);
    const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + o3)), v3);
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), c)));
}

__attribute__((target("avx2"), always_inline)) inline uint32_t Rare32(const unsigned char* at, size_t o1, size_t o2,
                                                                     size_t o3, __m256i v1, __m256i v2, __m256i v3)
{
    const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + o1)), v1);
    const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + o2)), v2);
    const __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + o3)), v3);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(a, b), c)));
}

// The starts of a 64-start window before next cannot begin an occurrence.
inline uint64_t DropBefore(uint64_t mask, size_t start, size_t next)
{
    if (next <= start)
        return mask;
    // A shift by 64 or more is undefined, hence the separate case. With start 128 and next 131 the
    // three lowest bits are cleared.
    return next - start >= 64 ? 0 : mask & (~0ull << (next - start));
}

} // namespace

// The candidates of one 64-start window from base on, leftmost first. The batch's progress is
// kept in locals while the window is searched (out may alias anything of size_t, so a store
// through it would otherwise force every field of the batch back to memory). True when done.
__attribute__((always_inline)) inline bool Searcher::TakeWindow(Batch& b, Window& w, size_t base, uint64_t mask)
{
    const size_t n = m_needle.size();
    // mask & (mask - 1) clears the lowest set bit, which moves on to the next candidate.
    for (mask = DropBefore(mask, base, w.next); mask != 0; mask &= mask - 1) {
        const size_t cand = base + static_cast<size_t>(LowestBit(mask));
        // w.next grows inside this loop, which DropBefore could not foresee. For "aa" in "aaaa"
        // bits 0, 1 and 2 are set: 0 is taken, 1 overlaps it and is skipped, 2 is taken.
        if (cand < w.next)
            continue;
        if (m_filterIsExact) {
            w.out[w.found++] = cand;
            w.next = cand + n;
            if (w.found == w.maxOut) {
                w.Store(b);
                m_retreat.scanned += w.next;
                b.done = true;
                return true;
            }
            continue;
        }
        // Candidate works on the batch, not on the window's locals, so they are written back
        // before it and read again after it. When it ends the batch, b is already final and must
        // not be overwritten.
        w.Store(b);
        Candidate(b, cand);
        if (b.done)
            return true;
        w.Load(b);
    }
    return false;
}

__attribute__((target("sse2"))) void Searcher::ScanSse2(Batch& b)
{
    const size_t o1 = m_rare[0], o2 = m_rare[1], o3 = m_rare[2];
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(Data()[o1]));
    const __m128i v2 = _mm_set1_epi8(static_cast<char>(Data()[o2]));
    const __m128i v3 = _mm_set1_epi8(static_cast<char>(Data()[o3]));
    Window w(b);
    size_t start = b.start;
    const size_t starts = b.starts;
    const unsigned char* hay = b.hay;
    // Only whole windows: the last byte loaded is at most start + 63 + n - 1, which is below len
    // because start + 63 is still a valid start.
    while (start + 64 <= starts) {
        const unsigned char* at = hay + start;
        // Four 16-bit masks become one, with bit i for start + i. The widening to 64 bits must
        // precede the shifts, as a 32-bit value cannot be shifted by 32.
        const uint64_t mask = (static_cast<uint64_t>(Rare16(at, o1, o2, o3, v1, v2, v3)) |
                               static_cast<uint64_t>(Rare16(at + 16, o1, o2, o3, v1, v2, v3)) << 16) |
                              (static_cast<uint64_t>(Rare16(at + 32, o1, o2, o3, v1, v2, v3)) |
                               static_cast<uint64_t>(Rare16(at + 48, o1, o2, o3, v1, v2, v3)) << 16) << 32;
        if (mask != 0 && TakeWindow(b, w, start, mask))
            return;
        // An occurrence can reach beyond its window: a 100-byte needle found at start + 10 moves
        // the next window to start + 110.
        start = std::max(start + 64, w.next);
    }
    // Hands the position to the scalar tail, which has fewer than 64 starts left to test.
    w.Store(b);
    b.start = start;
}

__attribute__((target("avx2"))) void Searcher::ScanAvx2(Batch& b)
{
    const size_t o1 = m_rare[0], o2 = m_rare[1], o3 = m_rare[2];
    const __m256i v1 = _mm256_set1_epi8(static_cast<char>(Data()[o1]));
    const __m256i v2 = _mm256_set1_epi8(static_cast<char>(Data()[o2]));
    const __m256i v3 = _mm256_set1_epi8(static_cast<char>(Data()[o3]));
    Window w(b);
    size_t start = b.start;
    const size_t starts = b.starts;
    const unsigned char* hay = b.hay;
    // The same walk and the same bounds as in ScanSse2, with two 32-start masks per window.
    while (start + 64 <= starts) {
        const unsigned char* at = hay + start;
        const uint64_t mask = static_cast<uint64_t>(Rare32(at, o1, o2, o3, v1, v2, v3)) |
                              static_cast<uint64_t>(Rare32(at + 32, o1, o2, o3, v1, v2, v3)) << 32;
        if (mask != 0 && TakeWindow(b, w, start, mask))
            return;
        start = std::max(start + 64, w.next);
    }
    w.Store(b);
    b.start = start;
}
#endif

void Searcher::ScanScalarTail(Batch& b)
{
    const size_t o1 = m_rare[0], o2 = m_rare[1], o3 = m_rare[2];
    const unsigned char c1 = Data()[o1], c2 = Data()[o2], c3 = Data()[o3];
    // Starts behind the last occurrence as well as behind the starts already tested, since b.next
    // may be ahead of b.start.
    for (size_t cand = std::max(b.start, b.next); cand < b.starts && !b.done; ++cand) {
        const unsigned char* at = b.hay + cand;
        if (at[o1] != c1 || at[o2] != c2 || at[o3] != c3)
            continue;
        Candidate(b, cand);
        // One less than b.next, because the loop's ++cand follows.
        if (b.next > cand + 1)
            cand = b.next - 1;   // an occurrence: go on behind it
    }
}

void Searcher::ScanLinear(Batch& b)
{
    const size_t n = m_needle.size();
    // Takes the later of the two, so neither a tested start nor a byte of an accepted occurrence
    // is searched again.
    size_t from = std::max(b.start, b.next);
    while (b.found < b.maxOut && from < b.len) {
        const size_t at = FindKmp(b.hay + from, b.len - from);
        if (at == npos)
            break;
        b.out[b.found++] = from + at;
        // Each search starts afresh behind the occurrence, with no partial match carried over,
        // which keeps the results free of overlap.
        from += at + n;
    }
    // Set even when out is not full: the rest of hay has been searched, and a later stage would
    // report occurrences twice.
    b.done = true;
}

size_t Searcher::FindKmp(const unsigned char* hay, size_t len) const
{
    const size_t n = m_needle.size();
    const unsigned char* needle = Data();
    size_t k = 0;
    for (size_t i = 0; i < len; ++i) {
        // i never moves back; only the matched length k shrinks, which bounds the work by the
        // input's length. For "aab" in "aaab", the third a fails against b, k drops from 2 to 1,
        // matches again as 2, and the b completes the occurrence at 3 + 1 - 3 = 1.
        while (k > 0 && hay[i] != needle[k])
            k = m_border[k - 1];
        if (hay[i] == needle[k] && ++k == n)
            return i + 1 - n;
    }
    return npos;
}

} // namespace strindle
