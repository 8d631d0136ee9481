// Searcher: rare-byte-pair prefilter with a Knuth-Morris-Pratt fallback.
#include "Searcher.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace strindle {
namespace {

#if defined(__SSE2__)
constexpr bool kVectorScan = true;
#else
constexpr bool kVectorScan = false;
#endif

} // namespace

bool Searcher::HasVectorScan()
{
    return kVectorScan;
}

uint8_t ByteCommonness(unsigned char b)
{
    // Letters by their share of English text; blanks, line ends and digits as in text and code.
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

Searcher::Searcher(std::string_view needle)
    : m_needle(needle)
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
    if (n == 1) {
        size_t found = 0;
        for (const unsigned char* p = hay; found < maxOut; ++p) {
            p = static_cast<const unsigned char*>(std::memchr(p, Data()[0], static_cast<size_t>(hay + len - p)));
            if (!p)
                break;
            out[found++] = static_cast<size_t>(p - hay);
            if (p == hay + len - 1)
                break;
        }
        return found;
    }
    return m_useKmp ? FindManyKmp(hay, len, 0, out, maxOut) : FindPrefiltered(hay, len, out, maxOut);
}

size_t Searcher::FindManyKmp(const unsigned char* hay, size_t len, size_t from, size_t* out, size_t maxOut) const
{
    size_t found = 0;
    while (found < maxOut && from < len) {
        const size_t at = FindKmp(hay + from, len - from);
        if (at == npos)
            break;
        out[found++] = from + at;
        from += at + m_needle.size();
    }
    return found;
}

size_t Searcher::FindPrefiltered(const unsigned char* hay, size_t len, size_t* out, size_t maxOut)
{
    const size_t n = m_needle.size();
    const unsigned char* needle = Data();
    const size_t o1 = m_rare[0], o2 = m_rare[1], o3 = m_rare[2];
    const unsigned char c1 = needle[o1], c2 = needle[o2], c3 = needle[o3];
    const bool exact = m_filterIsExact;
    const size_t starts = len - n + 1;   // the candidate starts: 0 .. starts - 1
    size_t start = 0;
    size_t found = 0;
    size_t next = 0;                     // the first start a new occurrence may have
    uint64_t falseCandidates = m_falseCandidates;
    auto verify = [&](size_t cand) {
        return exact || (hay[cand + n - 1] == needle[n - 1] && std::memcmp(hay + cand, needle, n - 1) == 0);
    };
    // Each false candidate may cost up to n compared bytes; once that outweighs the positions
    // passed, a linear scan is the better bet, from the position after the candidate on.
    auto giveUp = [&](size_t cand) {
        if (++falseCandidates <= 1024 || falseCandidates * n <= 8 * (m_scanned + cand + 1))
            return false;
        m_scanned += cand + 1;
        m_falseCandidates = falseCandidates;
        m_useKmp = true;
        return true;
    };
    auto finish = [&](size_t scanned) {
        m_scanned += scanned;
        m_falseCandidates = falseCandidates;
        return found;
    };
    // memchr on the rarest byte runs fastest while that byte is rare in the haystack; once
    // it stops more often than every kMemchrGap bytes, the vector scan takes over for good.
    constexpr uint64_t kMemchrWindow = 256, kMemchrGap = 64;
    while (start < starts && m_memchrMode) {
        const void* hit = std::memchr(hay + start + o1, c1, starts - start);
        if (!hit) {
            m_memchrBytes += starts - start;
            start = starts;
            break;
        }
        const size_t cand = static_cast<size_t>(static_cast<const unsigned char*>(hit) - hay) - o1;
        m_memchrBytes += cand + 1 - start;
        if (++m_memchrHits == kMemchrWindow) {
            m_memchrMode = !kVectorScan || m_memchrBytes >= kMemchrWindow * kMemchrGap;
            m_memchrHits = m_memchrBytes = 0;
        }
        start = cand + 1;
        if (hay[cand + o2] == c2 && hay[cand + o3] == c3 && verify(cand)) {
            out[found++] = cand;
            start = next = cand + n;
            if (found == maxOut)
                return finish(start);
        } else if (giveUp(cand)) {
            return found + FindManyKmp(hay, len, cand + 1, out + found, maxOut - found);
        }
    }
#if defined(__SSE2__)
    // Sixteen starts at a time: a start is a candidate when the rare bytes sit where the needle has them.
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(c1));
    const __m128i v2 = _mm_set1_epi8(static_cast<char>(c2));
    const __m128i v3 = _mm_set1_epi8(static_cast<char>(c3));
    auto candidates = [&](size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + o1));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + o2));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + at + o3));
        const __m128i eq = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, v1), _mm_cmpeq_epi8(b, v2)),
                                         _mm_cmpeq_epi8(c, v3));
        return static_cast<unsigned>(_mm_movemask_epi8(eq));
    };
    while (start + 16 <= starts) {
        unsigned mask = candidates(start);
        size_t width = 16;
        if (mask == 0 && start + 32 <= starts) {
            mask = candidates(start + 16) << 16;
            width = 32;
            if (mask == 0) {
                start += 32;
                continue;
            }
        }
        for (; mask != 0; mask &= mask - 1) {
            const size_t cand = start + static_cast<size_t>(__builtin_ctz(mask));
            if (cand < next)
                continue;
            if (verify(cand)) {
                out[found++] = cand;
                next = cand + n;
                if (found == maxOut)
                    return finish(next);
            } else if (giveUp(cand)) {
                return found + FindManyKmp(hay, len, cand + 1, out + found, maxOut - found);
            }
        }
        start = std::max(start + width, next);
    }
#endif
    for (; start < starts; ++start) {
        if (hay[start + o1] != c1 || hay[start + o2] != c2 || hay[start + o3] != c3 || !verify(start))
            continue;
        out[found++] = start;
        if (found == maxOut)
            return finish(start + n);
        start += n - 1;
    }
    return finish(len);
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

} // namespace strindle
