// PatchInPlace: overwrites every occurrence of a short find string with a replacement of the
// same length, inside the buffer, with vector compares and no branch per occurrence.
#pragma once
#include "Searcher.h"
#include <cstddef>
#include <cstdint>

namespace strindle {

// Whether PatchShortInPlace handles this find string at this level: 1 to 3 bytes, and no two
// occurrences can overlap (no proper prefix is also a suffix), so that every occurrence is
// replaced and no order among them matters.
bool CanPatchShortInPlace(VectorLevel level, const unsigned char* find, size_t n);

// Replaces the occurrences of find in [p, p + len) by rep (both n bytes) from the start of p up
// to the returned offset: every occurrence starting before it is replaced, none crosses it,
// and their number is added to count. The rest, fewer than 64 + n bytes, is left for the
// caller's scalar search to finish. O(len), one pass, a fixed number of vector operations per
// 16 or 32 bytes whatever the input.
size_t PatchShortInPlace(VectorLevel level, unsigned char* p, size_t len, const unsigned char* find,
                         const unsigned char* rep, size_t n, uint64_t& count);

} // namespace strindle
