// OutputSink's default for holes: the zeros written.
#include "OutputSink.h"
#include <algorithm>

namespace strindle {

void OutputSink::Hole(uint64_t len)
{
    static const unsigned char kZeros[4096] = {};
    for (; len > 0; len -= std::min<uint64_t>(len, sizeof kZeros))
        Write(kZeros, static_cast<size_t>(std::min<uint64_t>(len, sizeof kZeros)));
}

}   // namespace strindle
