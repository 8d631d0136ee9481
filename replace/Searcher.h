// Searcher: finds the leftmost occurrence of one fixed byte string, in linear time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The first byte equal to c in [p, end), or end: the scan behind every single-byte search,
// independent of the C runtime's memchr (which is a byte loop in some runtimes).
// Worst case O(end - p), one pass.
const unsigned char* FindByte(VectorLevel level, const unsigned char* p, const unsigned char* end, unsigned char c);

class Searcher
{
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The needle must not be empty. level caps the vector code used (tests pin it).
    explicit Searcher(std::string_view needle, VectorLevel level = DetectVectorLevel());

    // The offset of the leftmost occurrence lying wholly inside [hay, hay + len), or npos.
    // Worst case O(len + needle size) per call, amortised over the searcher's life (see the
    // strategies below; the give-up rules keep false candidates within a constant times the
    // positions passed, and after that the linear fallback is linear by itself).
    size_t Find(const unsigned char* hay, size_t len);
    // The offsets of successive non-overlapping occurrences in [hay, hay + len), leftmost first,
    // each searched from the end of the one before: up to maxOut of them go to out, and the
    // number stored is returned. When it is maxOut the search may go on behind the last one.
    // The same bound as Find, with the per-call set-up paid once for the whole batch.
    size_t FindMany(const unsigned char* hay, size_t len, size_t* out, size_t maxOut);

    size_t Size() const { return m_needle.size(); }
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(m_needle.data()); }
    // A needle of one byte: every search is a byte scan (FindByte), decided here once.
    bool IsSingleByte() const { return m_needle.size() == 1; }
    VectorLevel Level() const { return m_level; }
    // The needle offsets the prefilter looks at, rarest first (the same twice in a 2-byte needle).
    size_t RareIndex(int i) const { return m_rare[i]; }
    // Whether the searcher has given up on its prefilter and scans with Knuth-Morris-Pratt.
    bool UsesLinearFallback() const { return m_retreat.linear; }
    // Whether the prefilter still starts with the byte scan (it leaves it when the rarest byte is common).
    bool UsesMemchr() const { return m_retreat.byteScan; }
    // Whether this searcher has a many-positions-at-a-time scan (else the byte scan is the only prefilter).
    bool HasVectorScan() const { return m_level != VectorLevel::None; }

private:
    // The give-up bookkeeping, in one place: when the prefilter leaves the byte scan for the
    // vector scan, and when it leaves both for the linear fallback. Both moves are for good.
    struct Retreat
    {
        bool byteScan = true;        // the prefilter still starts with FindByte on the rarest byte
        bool linear = false;         // Knuth-Morris-Pratt from now on
        uint64_t byteStops = 0;      // the byte scan's stops and bytes passed in the current window
        uint64_t byteBytes = 0;
        uint64_t falseCandidates = 0;
        uint64_t scanned = 0;        // positions the prefilter has passed over in earlier calls

        // One stop of the byte scan after passing bytes; it leaves for the vector scan once it
        // stops more often than every 64 bytes over a window of 256 stops.
        void ByteScanStop(uint64_t bytes, bool vectorScan);
        // One false candidate at position pos of this call; true when the linear fallback takes over.
        bool FalseCandidate(size_t pos, size_t needleSize);
    };

    // One FindMany call's progress, shared by the strategies that take turns on it.
    struct Batch
    {
        const unsigned char* hay;
        size_t len;
        size_t starts;       // candidate starts are 0 .. starts - 1
        size_t* out;
        size_t maxOut;
        size_t found = 0;
        size_t start = 0;    // the next start to look at
        size_t next = 0;     // the first start a new occurrence may have
        bool done = false;   // out is full, or the linear fallback has finished the call
    };

    // A batch's progress in locals, for the vector scans' inner loop.
    struct Window
    {
        size_t* out;
        size_t maxOut, found, next;
        explicit Window(const Batch& b) : out(b.out), maxOut(b.maxOut), found(b.found), next(b.next) {}
        void Load(const Batch& b) { found = b.found; next = b.next; }
        void Store(Batch& b) const { b.found = found; b.next = next; }
    };
    bool TakeWindow(Batch& b, Window& w, size_t base, uint64_t mask);

    // Checks one candidate start: records it when it is an occurrence, counts it against the
    // prefilter when it is not. Sets b.done when the batch is over.
    void Candidate(Batch& b, size_t cand);
    // Byte scan for the rarest byte, then the other two: O(1) per position passed, plus up to
    // needle size per stop (bounded through Retreat).
    void ScanMemchr(Batch& b);
    // 64 starts per step on the three rare bytes (four SSE2 or two AVX2 compares for each):
    // O(1) per position, plus up to needle size per candidate (bounded through Retreat).
    void ScanSse2(Batch& b);
    void ScanAvx2(Batch& b);
    // The starts left after the vector scan, one at a time: O(needle size) per start, over
    // fewer than 64 starts per call.
    void ScanScalarTail(Batch& b);
    // Knuth-Morris-Pratt from b.start on: O(len) for the rest of the call, whatever the input.
    void ScanLinear(Batch& b);
    size_t FindKmp(const unsigned char* hay, size_t len) const;

    std::string m_needle;
    VectorLevel m_level;
    size_t m_rare[3] = {};             // offsets of the needle's rarest bytes, rarest first
    bool m_filterIsExact = false;      // the three offsets cover the whole needle
    std::vector<uint32_t> m_border;    // KMP: longest proper border of each needle prefix
    Retreat m_retreat;
};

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

// How common a byte is in typical files: higher is more common.
uint8_t ByteCommonness(unsigned char byte);

} // namespace strindle
