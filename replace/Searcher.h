// Searcher: finds the leftmost occurrence of one fixed byte string, in linear time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace strindle {

class Searcher
{
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The needle must not be empty.
    explicit Searcher(std::string_view needle);

    // The offset of the leftmost occurrence lying wholly inside [hay, hay + len), or npos.
    // Worst case O(len + needle size) per call, amortised over the searcher's life: a
    // prefilter on the needle's three rarest bytes (memchr on the rarest while it is rare in the
    // haystack, then 16 positions at a time where the processor has vector compares), verified
    // with memcmp, gives way
    // to Knuth-Morris-Pratt for good once false candidates cost more than scanning would.
    size_t Find(const unsigned char* hay, size_t len);
    // The offsets of successive non-overlapping occurrences in [hay, hay + len), leftmost first,
    // each searched from the end of the one before: up to maxOut of them go to out, and the
    // number stored is returned. When it is maxOut the search may go on behind the last one.
    // The same bound as Find, with the per-call set-up paid once for the whole batch.
    size_t FindMany(const unsigned char* hay, size_t len, size_t* out, size_t maxOut);

    size_t Size() const { return m_needle.size(); }
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(m_needle.data()); }
    // The needle offsets the prefilter looks at, rarest first (the same twice in a 2-byte needle).
    size_t RareIndex(int i) const { return m_rare[i]; }
    // Whether the searcher has given up on its prefilter and scans with Knuth-Morris-Pratt.
    bool UsesLinearFallback() const { return m_useKmp; }
    // Whether the prefilter still starts with memchr (it leaves it when the rarest byte is common).
    bool UsesMemchr() const { return m_memchrMode; }
    // Whether this build has the 16-positions-at-a-time scan (else memchr is the only prefilter).
    static bool HasVectorScan();

private:
    size_t FindPrefiltered(const unsigned char* hay, size_t len, size_t* out, size_t maxOut);
    size_t FindKmp(const unsigned char* hay, size_t len) const;
    size_t FindManyKmp(const unsigned char* hay, size_t len, size_t from, size_t* out, size_t maxOut) const;

    std::string m_needle;
    size_t m_rare[3] = {};             // offsets of the needle's rarest bytes, rarest first
    bool m_filterIsExact = false;      // the three offsets cover the whole needle
    std::vector<uint32_t> m_border;    // KMP: longest proper border of each needle prefix
    bool m_useKmp = false;
    bool m_memchrMode = true;          // the prefilter still starts with memchr on the rarest byte
    uint64_t m_memchrHits = 0;         // memchr's stops and bytes passed in the current window
    uint64_t m_memchrBytes = 0;
    uint64_t m_falseCandidates = 0;
    uint64_t m_scanned = 0;            // positions the prefilter has passed over
};

// How common a byte is in typical files: higher is more common.
uint8_t ByteCommonness(unsigned char byte);

} // namespace strindle
