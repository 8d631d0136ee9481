// CStagedSink: which of the engine's bytes are written, and which zeros are left as holes.
#include "StagedSink.h"
#include "CStagedFile.h"
#include <cstring>

namespace {

size_t LeadingZeros(const unsigned char* p, size_t len)
{
    size_t i = 0;
    while (i < len && p[i] == 0)
        ++i;
    return i;
}

}   // namespace

void CStagedSink::Write(const unsigned char* data, size_t len)
{
    m_file.Change();
    Put(data, len);
}

void CStagedSink::Pass(const unsigned char* data, size_t len)
{
    if (!m_file.PassUnchanged(len))
        Put(data, len);
}

void CStagedSink::Hole(uint64_t len)
{
    // m_bHoles turns on only once the file has taken a hole, so Put never looks for zeros in an
    // output that keeps none.
    if (m_file.SkipHole(len))
        m_bHoles = TRUE;
    else
        OutputSink::Hole(len);
}

void CStagedSink::Put(const unsigned char* data, size_t len)
{
    if (!m_bHoles)
        return WriteData(data, len);
    size_t i = 0;
    while (i < len) {
        const size_t zeros = LeadingZeros(data + i, len - i);
        if (zeros > 0 && (i == 0 || i + zeros == len || zeros >= kHoleSize)) {
            // A hole the file refuses is written out as zeros, so that the bytes after it keep
            // their offsets.
            if (!m_file.SkipHole(zeros))
                WriteData(data + i, zeros);
            i += zeros;
            continue;
        }
        size_t j = i + zeros;
        // Steps over zero runs too short for a hole, so that the data around them goes out in one
        // write: 3 zeros, 10 data bytes, 5 zeros and 10 data bytes make a hole of 3 and one write
        // of 25.
        for (;;) {
            const void* zero = std::memchr(data + j, 0, len - j);
            j = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - data) : len;
            const size_t run = j < len ? LeadingZeros(data + j, len - j) : 0;
            if (j == len || run >= kHoleSize || j + run == len)
                break;
            j += run;
        }
        WriteData(data + i, j - i);
        i = j;
    }
}

void CStagedSink::WriteData(const unsigned char* data, size_t len)
{
    while (len > 0) {
        // A UINT cannot hold every size_t, so longer data goes out in pieces of at most 1 GiB.
        const UINT n = len > 0x40000000 ? 0x40000000u : static_cast<UINT>(len);
        m_file.Write(data, n);
        data += n;
        len -= n;
    }
}
