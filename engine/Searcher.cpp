// Searcher: rare-byte prefilter (byte scan, then 64-start windows) with a Knuth-Morris-Pratt fallback.
#include "Searcher.h"
#include <algorithm>
#include <cstring>

namespace strindle {

// ---------------------------------------------------------------- set-up

uint8_t ByteCommonness(unsigned char b)
{
    // Letters by their share of English text (the usual "etaoin" order); blanks, line ends and
    // digits as in text and code. The ranks and their weights were chosen by hand, not by a
    // benchmark.
    static const char kLetterOrder[] = "etaoinshrdlucmwfgypbvkjxqz";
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
    return 30;
}

Searcher::Searcher(std::string_view needle, VectorLevel level) : m_needle(needle), m_kernels(&KernelsFor(level))
{
    const size_t n = m_needle.size();
    // Three distinct offsets where the needle allows, the rarer bytes first; among equally
    // rare bytes the later offset wins, so a needle of one repeated byte is tested at its end.
    auto rarity = [this](size_t i) { return ByteCommonness(static_cast<unsigned char>(m_needle[i])); };
    for (int r = 0; r < 3; ++r) {
        bool found = false;
        for (size_t i = 0; i < n; ++i) {
            if ((r > 0 && i == m_rare[0]) || (r > 1 && i == m_rare[1]))
                continue;
            if (!found || rarity(i) <= rarity(m_rare[r])) {
                m_rare[r] = i;
                found = true;
            }
        }
        if (!found)
            m_rare[r] = m_rare[r - 1];
    }
    for (int r = 0; r < 3; ++r) {
        m_rareBytes.offset[r] = m_rare[r];
        m_rareBytes.byte[r] = static_cast<unsigned char>(m_needle[m_rare[r]]);
    }
    m_filterIsExact = n <= 3;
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

void Searcher::Retreat::ByteScanStop(uint64_t bytes, bool windowScan)
{
    // Chosen by hand; engine_bench's PrefilterDefeated and its text cases (bench/EngineBench.cpp)
    // show what the switch costs and saves.
    constexpr uint64_t kWindow = 256, kGap = 64;
    byteBytes += bytes;
    if (++byteStops == kWindow) {
        byteScan = !windowScan || byteBytes >= kWindow * kGap;
        byteStops = byteBytes = 0;
    }
}

// Each false candidate may cost up to needle size compared bytes; once that outweighs eight
// times the positions passed, the linear scan is the better bet, from the next position on. The
// limits (1024 candidates free, then eight times) were chosen by hand; engine_bench's
// PrefilterDefeated (bench/EngineBench.cpp) measures the fallback they lead to.
bool Searcher::Retreat::FalseCandidate(size_t pos, size_t needleSize)
{
    if (++falseCandidates <= 1024 || falseCandidates * needleSize <= 8 * (scanned + pos + 1))
        return false;
    scanned += pos + 1;
    linear = true;
    return true;
}

// ---------------------------------------------------------------- the strategies

size_t Searcher::Find(const unsigned char* hay, size_t len)
{
    size_t at;
    return FindMany(hay, len, &at, 1) == 1 ? at : npos;
}

size_t Searcher::FindMany(const unsigned char* hay, size_t len, size_t* out, size_t maxOut)
{
    const size_t n = m_needle.size();
    if (len < n || maxOut == 0)
        return 0;
    if (IsSingleByte()) {
        const unsigned char* end = hay + len;
        size_t found = 0;
        for (const unsigned char* p = hay; found < maxOut; ++p) {
            p = m_kernels->findByte(p, end, Data()[0]);
            if (p == end)
                break;
            out[found++] = static_cast<size_t>(p - hay);
        }
        return found;
    }
    Batch b{hay, len, len - n + 1, out, maxOut};
    if (m_retreat.linear) {
        ScanLinear(b);
        return b.found;
    }
    ScanRareByte(b);
    if (!b.done && HasWindowScan())
        ScanRareWindows(b);
    if (!b.done)
        ScanScalarTail(b);
    if (!b.done)
        m_retreat.scanned += len;
    return b.found;
}

inline void Searcher::Candidate(Batch& b, size_t cand)
{
    const size_t n = m_needle.size();
    const unsigned char* at = b.hay + cand;
    if (m_filterIsExact || (at[n - 1] == Data()[n - 1] && std::memcmp(at, Data(), n - 1) == 0)) {
        b.out[b.found++] = cand;
        b.next = cand + n;
        if (b.found == b.maxOut) {
            m_retreat.scanned += b.next;
            b.done = true;
        }
    } else if (m_retreat.FalseCandidate(cand, n)) {
        b.start = cand + 1;
        ScanLinear(b);
    }
}

void Searcher::ScanRareByte(Batch& b)
{
    const size_t o1 = m_rare[0], o2 = m_rare[1], o3 = m_rare[2];
    const unsigned char c1 = Data()[o1], c2 = Data()[o2], c3 = Data()[o3];
    const unsigned char* end = b.hay + b.starts + o1;
    while (!b.done && b.start < b.starts && m_retreat.byteScan) {
        const unsigned char* hit = m_kernels->findByte(b.hay + b.start + o1, end, c1);
        if (hit == end) {
            m_retreat.byteBytes += b.starts - b.start;
            b.start = b.starts;
            return;
        }
        const size_t cand = static_cast<size_t>(hit - b.hay) - o1;
        m_retreat.ByteScanStop(cand + 1 - b.start, HasWindowScan());
        b.start = cand + 1;
        if (b.hay[cand + o2] == c2 && b.hay[cand + o3] == c3) {
            Candidate(b, cand);
            b.start = std::max(b.start, b.next);
        } else if (m_retreat.FalseCandidate(cand, m_needle.size())) {
            ScanLinear(b);
        }
    }
}

namespace {

// The starts of a 64-start window before next cannot begin an occurrence.
inline uint64_t DropBefore(uint64_t mask, size_t start, size_t next)
{
    if (next <= start)
        return mask;
    return next - start >= 64 ? 0 : mask & (~0ull << (next - start));
}

}   // namespace

// The candidates of one 64-start window from base on, leftmost first. The batch's progress is
// kept in locals while the window is searched (out may alias anything of size_t, so a store
// through it would otherwise force every field of the batch back to memory). True when done.
__attribute__((always_inline)) inline bool Searcher::TakeWindow(Batch& b, Window& w, size_t base, uint64_t mask)
{
    const size_t n = m_needle.size();
    for (mask = DropBefore(mask, base, w.next); mask != 0; mask &= mask - 1) {
        const size_t cand = base + static_cast<size_t>(LowestBit(mask));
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
        w.Store(b);
        Candidate(b, cand);
        if (b.done)
            return true;
        w.Load(b);
    }
    return false;
}

void Searcher::ScanRareWindows(Batch& b)
{
    Window w(b);
    size_t start = b.start;
    for (;;) {
        uint64_t mask = 0;
        start = m_kernels->rareWindow(b.hay, start, b.starts, m_rareBytes, mask);
        if (mask == 0)
            break;
        if (TakeWindow(b, w, start, mask))
            return;
        start = std::max(start + 64, w.next);
    }
    w.Store(b);
    b.start = start;
}

void Searcher::ScanScalarTail(Batch& b)
{
    const size_t o1 = m_rare[0], o2 = m_rare[1], o3 = m_rare[2];
    const unsigned char c1 = Data()[o1], c2 = Data()[o2], c3 = Data()[o3];
    for (size_t cand = std::max(b.start, b.next); cand < b.starts && !b.done; ++cand) {
        const unsigned char* at = b.hay + cand;
        if (at[o1] != c1 || at[o2] != c2 || at[o3] != c3)
            continue;
        Candidate(b, cand);
        if (b.next > cand + 1)
            cand = b.next - 1;   // an occurrence: go on behind it
    }
}

void Searcher::ScanLinear(Batch& b)
{
    const size_t n = m_needle.size();
    size_t from = std::max(b.start, b.next);
    while (b.found < b.maxOut && from < b.len) {
        const size_t at = FindKmp(b.hay + from, b.len - from);
        if (at == npos)
            break;
        b.out[b.found++] = from + at;
        from += at + n;
    }
    b.done = true;
}

size_t Searcher::FindKmp(const unsigned char* hay, size_t len) const
{
    const size_t n = m_needle.size();
    const unsigned char* needle = Data();
    size_t k = 0;
    for (size_t i = 0; i < len; ++i) {
        while (k > 0 && hay[i] != needle[k])
            k = m_border[k - 1];
        if (hay[i] == needle[k] && ++k == n)
            return i + 1 - n;
    }
    return npos;
}

}   // namespace strindle
