// Replacer: the streaming replacement engine, bytes in and bytes out; it knows no files.
#pragma once
#include "Searcher.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace strindle {

// Where the engine's output goes. Write takes all len bytes or throws.
class OutputSink
{
public:
    virtual ~OutputSink() = default;
    virtual void Write(const unsigned char* data, size_t len) = 0;
    // len zero bytes follow: a hole where the output can keep one. Writes them by default.
    virtual void Hole(uint64_t len);
};

// Replaces every occurrence of find by replacement in the stream of bytes fed to it: a
// leftmost-first, non-overlapping scan whose output never depends on how the input is split
// into chunks. The replacement is never rescanned. Memory is constant: besides a fixed output
// buffer it keeps only the up to find-1 trailing bytes that could start a match. An empty find
// string matches nothing, so the output is the input.
class Replacer
{
public:
    // level caps the vector code the search uses (tests pin it; the default is the processor's best).
    Replacer(std::string_view find, std::string_view replacement, OutputSink& sink,
             VectorLevel level = DetectVectorLevel());

    // Takes the next len bytes of input. May emit output; throws what the sink throws.
    void Feed(const unsigned char* data, size_t len);
    // The same as Feed, for input in a buffer the caller no longer needs: when the replacement
    // is as long as the find string, the occurrences are patched inside data and the decided
    // bytes go to the sink straight from it, with no copy. The output is the same either way.
    void FeedInPlace(unsigned char* data, size_t len);
    // Whether FeedInPlace patches the caller's buffer (else it copies, like Feed).
    bool PatchesInPlace() const { return m_patchInPlace; }
    // Ends the input: emits the bytes still held back and flushes the output buffer.
    void Finish();
    // The next len bytes of input are zeros (a hole in a sparse file). The find string never
    // holds a zero byte, so no occurrence can touch them: the bytes held back are emitted, and
    // the sink is told of the hole.
    void Gap(uint64_t len);
    // The number of replacements so far.
    uint64_t Count() const { return m_count; }

private:
    // Feed and FeedInPlace: writable is data when the block may be patched, else null.
    void Take(const unsigned char* data, size_t len, unsigned char* writable);
    size_t ScanBlock(const unsigned char* p, size_t len);
    size_t PatchBlock(unsigned char* p, size_t len);
    void PatchSingleByte(unsigned char* p, size_t len);
    void ScanSingleByte(const unsigned char* p, size_t len);
    size_t ScanDense(const unsigned char* p, size_t len);
    void Emit(const unsigned char* p, size_t len);
    void Flush();

    std::optional<Searcher> m_searcher;   // none for an empty find string
    std::string m_replacement;
    std::vector<unsigned char> m_replacementPadded;   // the replacement, then room for a short copy's overshoot
    OutputSink& m_sink;
    bool m_patchInPlace = false;          // a non-empty find string and a replacement of its length
    bool m_vectorPatch = false;           // ... and short enough to patch a block at a time
    bool m_shortCopy = false;             // a short find string, replaced 64 bytes at a time when copying
    std::vector<unsigned char> m_carry;
    std::vector<unsigned char> m_junction;
    std::unique_ptr<unsigned char[]> m_out;
    size_t m_outLen = 0;
    uint64_t m_count = 0;
};

} // namespace strindle
