// ShortFind: find strings of 1 to 3 bytes that cannot overlap themselves, replaced a block at a
// time with vector compares: in place with no branch per occurrence when the replacement has the
// same length, and into the output buffer with one short copy per occurrence when it has not.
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

// The longest replacement ReplaceShortInto takes, and the output room it needs per 64 bytes of input.
constexpr size_t kShortReplacementMax = 32;
constexpr size_t ShortOutputPerWindow(size_t n, size_t r) { return 64 + (64 / n + 1) * r + 64; }

// Copies [p, p + len) to out with every occurrence of find (n bytes, n >= 2, as for
// CanPatchShortInPlace) replaced by rep (r <= kShortReplacementMax bytes, readable for 32),
// 64 input bytes at a time while room allows ShortOutputPerWindow more and 128 + n input
// bytes remain. Returns the input consumed (everything before it emitted, no occurrence
// crossing it); the bytes written go to produced. Writes up to 64 bytes past produced.
// O(len): per 64 bytes two or four vector compares per find byte, one 64-byte copy, and one
// short copy per occurrence.
size_t ReplaceShortInto(VectorLevel level, const unsigned char* p, size_t len, const unsigned char* find, size_t n,
                        const unsigned char* rep, size_t r, unsigned char* out, size_t room, size_t& produced,
                        uint64_t& count);

} // namespace strindle
