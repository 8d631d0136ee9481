// OutputSink: where the engine's output goes, the one interface a writer of its output implements.
#pragma once
#include <cstddef>
#include <cstdint>

namespace strindle {

// Where the engine's output goes. Write and Pass take all len bytes or throw.
//
// The engine says which spans of its output are the input unchanged: every byte it gives by
// Pass is the input's own byte at the same offset, and so are the zeros of a Hole while the
// output keeps the input's offsets. That is all of the output until the first change, and where
// the replacement is as long as the find string, every stretch of kMinPassed bytes or more
// without an occurrence (told kUnchangedSpan bytes at a time). A sink that already holds the input's bytes (the
// output is the input file itself, or a clone of it) need not write those spans; before the
// first Write, no byte at all.
class OutputSink
{
public:
    virtual ~OutputSink() = default;
    // Output that may differ from the input at the same offsets.
    virtual void Write(const unsigned char* data, size_t len) = 0;
    // Output that is the input's bytes as they were, at their own offsets. Writes them by default.
    virtual void Pass(const unsigned char* data, size_t len) { Write(data, len); }
    // len zero bytes follow: a hole where the output can keep one. Writes them by default.
    virtual void Hole(uint64_t len);
};

}   // namespace strindle
