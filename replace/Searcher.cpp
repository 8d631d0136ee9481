// Searcher: rare-byte prefilter with a Knuth-Morris-Pratt fallback.
#include "Searcher.h"
#include <cstring>

namespace strindle {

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
    for (size_t i = 1; i < n; ++i)
        if (ByteCommonness(static_cast<unsigned char>(m_needle[i])) <=
            ByteCommonness(static_cast<unsigned char>(m_needle[m_rareIndex])))
            m_rareIndex = i;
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
    const size_t n = m_needle.size();
    if (len < n)
        return npos;
    if (n == 1) {
        const void* p = std::memchr(hay, Data()[0], len);
        return p ? static_cast<size_t>(static_cast<const unsigned char*>(p) - hay) : npos;
    }
    return m_useKmp ? FindKmp(hay, len) : FindPrefiltered(hay, len);
}

size_t Searcher::FindPrefiltered(const unsigned char* hay, size_t len)
{
    const size_t n = m_needle.size();
    const unsigned char* needle = Data();
    const unsigned char rare = needle[m_rareIndex];
    const size_t last = len - n;   // the last start that leaves room for the whole needle
    size_t start = 0;
    while (start <= last) {
        const void* hit = std::memchr(hay + start + m_rareIndex, rare, last - start + 1);
        if (!hit) {
            m_scanned += len - start;
            return npos;
        }
        const size_t cand = static_cast<size_t>(static_cast<const unsigned char*>(hit) - hay) - m_rareIndex;
        if (hay[cand] == needle[0] && std::memcmp(hay + cand, needle, n) == 0) {
            m_scanned += cand - start;
            return cand;
        }
        m_scanned += cand + 1 - start;
        start = cand + 1;
        // Each false candidate may cost up to n compared bytes; once that outweighs the
        // bytes passed, a linear scan is the better bet.
        if (++m_falseCandidates > 1024 && m_falseCandidates * n > 8 * m_scanned) {
            m_useKmp = true;
            const size_t rest = FindKmp(hay + start, len - start);
            return rest == npos ? npos : start + rest;
        }
    }
    m_scanned += len - start;
    return npos;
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
