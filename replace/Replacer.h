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
};

// Replaces every occurrence of find by replacement in the stream of bytes fed to it: a
// leftmost-first, non-overlapping scan whose output never depends on how the input is split
// into chunks. The replacement is never rescanned. Memory is constant: besides a fixed output
// buffer it keeps only the up to find-1 trailing bytes that could start a match. An empty find
// string matches nothing, so the output is the input.
class Replacer
{
public:
    Replacer(std::string_view find, std::string_view replacement, OutputSink& sink);

    // Takes the next len bytes of input. May emit output; throws what the sink throws.
    void Feed(const unsigned char* data, size_t len);
    // Ends the input: emits the bytes still held back and flushes the output buffer.
    void Finish();
    // The number of replacements so far.
    uint64_t Count() const { return m_count; }

private:
    size_t ScanBlock(const unsigned char* p, size_t len);
    void ScanSingleByte(const unsigned char* p, size_t len);
    size_t ScanDense(const unsigned char* p, size_t len);
    void Emit(const unsigned char* p, size_t len);
    void Flush();

    std::optional<Searcher> m_searcher;   // none for an empty find string
    std::string m_replacement;
    std::vector<unsigned char> m_replacementPadded;   // the replacement, then 64 spare bytes
    OutputSink& m_sink;
    std::vector<unsigned char> m_carry;
    std::vector<unsigned char> m_junction;
    std::unique_ptr<unsigned char[]> m_out;
    size_t m_outLen = 0;
    uint64_t m_count = 0;
};

} // namespace strindle
