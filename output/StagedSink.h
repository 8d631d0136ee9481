// CStagedSink: the engine's output into the staged output file, which decides where zeros stay holes.
#pragma once
#include "OutputSink.h"
#include "afxplatform.h"

class CStagedFile;

// Where the input is sparse, zeros go out as holes: the gaps the engine reports, and from the first
// of them on, runs of zeros around and within what it writes. Where the output holds the input's
// bytes already (a clone of it, or the input itself before the first change), unchanged spans
// are not written.
class CStagedSink : public strindle::OutputSink
{
public:
    explicit CStagedSink(CStagedFile& file) : m_file(file) {}
    void Write(const unsigned char* data, size_t len) override;
    void Pass(const unsigned char* data, size_t len) override;
    // Once the input shows a hole, the output keeps holes wherever it can; an output that keeps
    // none (a pipe, a device) gets the zeros.
    void Hole(uint64_t len) override;

private:
    // Zeros that start or end a write, or fill a block of this size, become a hole.
    static constexpr size_t kHoleSize = 4096;

    void Put(const unsigned char* data, size_t len);
    void WriteData(const unsigned char* data, size_t len);

    CStagedFile& m_file;
    BOOL m_bHoles = FALSE;
};
