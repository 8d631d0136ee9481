// Replacer: the streaming replacement engine, bytes in and bytes out; it knows no files.
#pragma once
#include "OutputSink.h"
#include "Searcher.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace strindle {

// The unit in which a same-length replacement tells unchanged spans from changed ones (a span
// with an occurrence goes to Write whole: a few file system blocks), and the shortest stretch of
// unchanged spans between changes that is passed rather than written with them (fewer calls
// into the sink where occurrences are frequent).
constexpr size_t kUnchangedSpan = 16 * 1024;
constexpr size_t kMinPassed = 64 * 1024;

// Replaces every occurrence of find by replacement in the stream of bytes fed to it: a
// leftmost-first, non-overlapping scan whose output never depends on how the input is split
// into chunks. The replacement is never rescanned. Memory is constant: besides a fixed output
// buffer (and for Feed with a patching strategy a fixed input copy, and for a long run of a
// one-byte find string a fixed buffer of the replacement over and over) it keeps only the up to
// find-1 trailing bytes that could start a match. An empty find
// string matches nothing, so the output is the input.
class Replacer
{
public:
    // Chooses the strategy for find and replacement once, here. level caps the vector code used
    // (tests pin it; the default is the processor's best).
    Replacer(std::string_view find, std::string_view replacement, OutputSink& sink,
             VectorLevel level = DetectVectorLevel());

    // Takes the next len bytes of input. May emit output; throws what the sink throws.
    void Feed(const unsigned char* data, size_t len);
    // The same as Feed, for input in a buffer the caller no longer needs: when the replacement
    // is as long as the find string, the occurrences are patched inside data and the decided
    // bytes go to the sink straight from it, with no copy. The output is the same either way.
    // (Feed gives such a strategy a copy of the input to patch.)
    void FeedInPlace(unsigned char* data, size_t len);
    // Whether FeedInPlace patches the caller's buffer (else it copies, like Feed).
    bool PatchesInPlace() const { return m_patch != nullptr; }
    // Ends the input: emits the bytes still held back and flushes the output buffer.
    void Finish();
    // The next len bytes of input are zeros (a hole in a sparse file). The find string never
    // holds a zero byte, so no occurrence can touch them: the bytes held back are emitted, and
    // the sink is told of the hole.
    void Gap(uint64_t len);
    // The number of replacements so far.
    uint64_t Count() const { return m_count; }
    // The name of the strategy the constructor chose (for tests and benchmarks).
    const char* Strategy() const { return m_strategy; }

private:
    // The strategies, one of which the constructor chooses for the whole run. Each takes a block
    // of input, emits everything of it that is decided, and returns where the undecided tail
    // starts: the fewer than find-size bytes that could begin an occurrence continuing past it.
    // The patching ones overwrite the occurrences inside the block and emit nothing: RunPatch
    // emits what they decided.
    using Scan = size_t (Replacer::*)(const unsigned char* p, size_t len);
    using Patch = size_t (Replacer::*)(unsigned char* p, size_t len);

    // An empty find string: the input as it is.
    size_t PassThrough(const unsigned char* p, size_t len);
    // One find byte: a byte scan per occurrence while they are sparse; where dense, a block at a
    // time through the vector windows (VectorKernels::replaceByte) where there are any, else a byte
    // loop, and a run of kMinRun find bytes or more (with a replacement of up to
    // kShortReplacementMax bytes) written from a buffer of the replacement over and over.
    size_t ReplaceByte(const unsigned char* p, size_t len);
    // One find byte and one replacement byte: the same walk, overwriting in place; dense blocks
    // go through the vector blend where there is one.
    size_t PatchByte(unsigned char* p, size_t len);
    // Any find string of 2 bytes or more: the searcher's occurrences, a batch at a time, the run
    // before each and the replacement copied out.
    size_t ReplaceFound(const unsigned char* p, size_t len);
    // A 2- or 3-byte find string that cannot overlap itself, and a replacement of up to
    // kShortReplacementMax bytes: once occurrences turn out frequent, 64 input bytes at a time
    // (VectorKernels::replaceShort); until then, and for the end of the block, as ReplaceFound.
    size_t ReplaceShort(const unsigned char* p, size_t len);
    // Any find string of 2 bytes or more and a replacement of its length: the searcher's
    // occurrences overwritten in place.
    size_t PatchFound(unsigned char* p, size_t len);
    // A 2- or 3-byte find string that cannot overlap itself, and a replacement of its length: a
    // block at a time with no branch per occurrence (VectorKernels::patchShort); the end as PatchFound.
    size_t PatchShort(unsigned char* p, size_t len);

    // The single-byte walk shared by ReplaceByte and PatchByte (see there).
    template <class Hit, class Dense>
    size_t WalkByte(const unsigned char* p, size_t len, bool mayGoDense, Hit hit, Dense dense);
    // PatchFound's search from offset i on; returns the undecided tail's start.
    size_t PatchFrom(unsigned char* p, size_t len, size_t i);
    size_t ReplaceDense(const unsigned char* p, size_t len, uint64_t& matches);

    // Feed and FeedInPlace: the block joined to the bytes held back, then the strategy.
    template <class Byte> void Take(Byte* data, size_t len);
    size_t Run(const unsigned char* p, size_t len) { return (this->*m_scan)(p, len); }
    size_t Run(unsigned char* p, size_t len) { return m_patch ? RunPatch(p, len) : (this->*m_scan)(p, len); }
    // The patching strategy over p, a span at a time: each span emitted as changed or not by
    // whether an occurrence was counted in it, changed ones together with the short stretches of
    // unchanged ones between them.
    size_t RunPatch(unsigned char* p, size_t len);
    void Emit(const unsigned char* p, size_t len);
    void Flush();
    // Hands output to the sink, as Write where bChanged and the bytes can differ from the input's.
    void Send(const unsigned char* p, size_t len, bool bChanged);
    // What Emit and Flush hand over may differ from the input: a scan strategy after its first
    // occurrence (a patching one emits through them only the bytes it holds back, never patched).
    bool MayDiffer() const { return !m_patch && m_count != 0; }

    Scan m_scan = nullptr;   // the strategy: one of these two is set
    Patch m_patch = nullptr;
    const char* m_strategy = "";
    std::optional<Searcher> m_searcher;   // none for an empty find string
    const VectorKernels* m_kernels;
    std::string m_find;
    std::string m_replacement;
    std::vector<unsigned char> m_replacementPadded;   // the replacement, then room for a short copy's overshoot
    std::vector<unsigned char> m_tile;   // for VectorKernels::replaceByte: the replacement 64 times, padded
    OutputSink& m_sink;
    size_t m_keep = 0;   // find size - 1: the most bytes ever held back
    std::vector<unsigned char> m_carry;
    std::vector<unsigned char> m_junction;
    std::unique_ptr<unsigned char[]> m_scratch;   // Feed's copy of the input for a patching strategy
    std::unique_ptr<unsigned char[]> m_out;
    std::unique_ptr<unsigned char[]> m_run;   // ReplaceDense's replacement over and over, once a long run needs it
    size_t m_outLen = 0;
    // Counted before a replacement's bytes are emitted, so that the sink hears of a change no
    // later than it gets the changed bytes.
    uint64_t m_count = 0;
    bool m_same = false;   // the replacement is the find string: nothing ever changes
};

}   // namespace strindle
