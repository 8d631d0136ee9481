// The reference scan: leftmost-first, non-overlapping, one position at a time.
#pragma once
#include <cstdint>
#include <string>

inline std::string NaiveReplace(const std::string& in, const std::string& find, const std::string& rep,
                                uint64_t* count = nullptr)
{
    std::string out;
    uint64_t n = 0;
    size_t pos = 0;
    while (pos < in.size()) {
        // An empty find never matches, so the input comes back unchanged. With find "aa" and input
        // "aaa" the match at 0 moves pos to 2, and the last "a" is copied as it stands.
        if (!find.empty() && in.compare(pos, find.size(), find) == 0 && pos + find.size() <= in.size()) {
            out += rep;
            pos += find.size();
            ++n;
        } else {
            out += in[pos++];
        }
    }
    if (count)
        *count = n;
    return out;
}
