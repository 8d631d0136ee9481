// Searcher: finds the leftmost occurrence of one fixed byte string, in linear time.
#pragma once
#include "Vector.h"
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
    // A needle of one byte: every search is a byte scan, decided here once.
    bool IsSingleByte() const { return m_needle.size() == 1; }
    VectorLevel Level() const { return m_kernels->level; }
    // The loops of this searcher's vector width, for callers that scan alongside it.
    const VectorKernels& Kernels() const { return *m_kernels; }
    // The needle offsets the prefilter looks at, rarest first (the same twice in a 2-byte needle).
    size_t RareIndex(int i) const { return m_rare[i]; }
    // Whether the searcher has given up on its prefilter and scans with Knuth-Morris-Pratt.
    bool UsesLinearFallback() const { return m_retreat.linear; }
    // Whether the prefilter still starts with the byte scan (it leaves it when the rarest byte is common).
    bool UsesByteScan() const { return m_retreat.byteScan; }
    // Whether this searcher has a 64-positions-at-a-time scan (else the byte scan is the only prefilter).
    bool HasWindowScan() const { return m_kernels->rareWindow != nullptr; }

private:
    // The give-up bookkeeping, in one place: when the prefilter leaves the byte scan for the
    // window scan, and when it leaves both for the linear fallback. Both moves are for good.
    struct Retreat
    {
        bool byteScan = true;     // the prefilter still starts with a byte scan for the rarest byte
        bool linear = false;      // Knuth-Morris-Pratt from now on
        uint64_t byteStops = 0;   // the byte scan's stops and bytes passed in the current window
        uint64_t byteBytes = 0;
        uint64_t falseCandidates = 0;
        uint64_t scanned = 0;   // positions the prefilter has passed over in earlier calls

        // One stop of the byte scan after passing bytes; it leaves for the window scan once it
        // stops more often than every 64 bytes over a window of 256 stops.
        void ByteScanStop(uint64_t bytes, bool windowScan);
        // One false candidate at position pos of this call; true when the linear fallback takes over.
        bool FalseCandidate(size_t pos, size_t needleSize);
    };

    // One FindMany call's progress, shared by the strategies that take turns on it.
    struct Batch
    {
        const unsigned char* hay;
        size_t len;
        size_t starts;   // candidate starts are 0 .. starts - 1
        size_t* out;
        size_t maxOut;
        size_t found = 0;
        size_t start = 0;    // the next start to look at
        size_t next = 0;     // the first start a new occurrence may have
        bool done = false;   // out is full, or the linear fallback has finished the call
    };

    // A batch's progress in locals, for the window scan's inner loop.
    struct Window
    {
        size_t* out;
        size_t maxOut, found, next;
        explicit Window(const Batch& b) : out(b.out), maxOut(b.maxOut), found(b.found), next(b.next) {}
        void Load(const Batch& b)
        {
            found = b.found;
            next = b.next;
        }
        void Store(Batch& b) const
        {
            b.found = found;
            b.next = next;
        }
    };
    bool TakeWindow(Batch& b, Window& w, size_t base, uint64_t mask);

    // Checks one candidate start: records it when it is an occurrence, counts it against the
    // prefilter when it is not. Sets b.done when the batch is over.
    void Candidate(Batch& b, size_t cand);
    // Byte scan for the rarest byte, then the other two: O(1) per position passed, plus up to
    // needle size per stop (bounded through Retreat).
    void ScanRareByte(Batch& b);
    // 64 starts per step on the three rare bytes (VectorKernels::rareWindow): O(1) per position, plus up
    // to needle size per candidate (bounded through Retreat).
    void ScanRareWindows(Batch& b);
    // The starts left after the window scan, one at a time: O(needle size) per start, over
    // fewer than 64 starts per call.
    void ScanScalarTail(Batch& b);
    // Knuth-Morris-Pratt from b.start on: O(len) for the rest of the call, whatever the input.
    void ScanLinear(Batch& b);
    size_t FindKmp(const unsigned char* hay, size_t len) const;

    std::string m_needle;
    const VectorKernels* m_kernels;
    size_t m_rare[3] = {};            // offsets of the needle's rarest bytes, rarest first
    RareBytes m_rareBytes = {};       // the same offsets with their bytes, for the window scan
    bool m_filterIsExact = false;     // the three offsets cover the whole needle
    std::vector<uint32_t> m_border;   // KMP: longest proper border of each needle prefix
    Retreat m_retreat;
};

// How common a byte is in typical files: higher is more common.
uint8_t ByteCommonness(unsigned char byte);

}   // namespace strindle
