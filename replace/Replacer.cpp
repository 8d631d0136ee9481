// Replacer: chunk joining, the scan loops and the output buffer.
#include "Replacer.h"
#include "ShortFind.h"
#include <algorithm>
#include <cstring>

namespace strindle {
namespace {

constexpr size_t kOutSize = 256 * 1024;       // the output buffer
constexpr size_t kMinCopy = 64;               // a short copy moves at least this many bytes
constexpr size_t kOutSlack = kMinCopy;        // room for the overshoot of a short copy
constexpr size_t kShortCopy = 256;            // copies up to this long go in 16-byte steps
constexpr size_t kDirectWrite = 64 * 1024;    // runs this long go to the sink without a copy
constexpr size_t kDenseBlock = 16 * 1024;
constexpr size_t kDenseMaxReplacement = 256;   // keeps a dense block's output within the buffer
constexpr size_t kBatch = 256;                 // occurrences asked of the searcher at a time

} // namespace

Replacer::Replacer(std::string_view find, std::string_view replacement, OutputSink& sink, VectorLevel level)
    : m_replacement(replacement), m_sink(sink), m_out(new unsigned char[kOutSize + kOutSlack])
{
    if (!find.empty())
        m_searcher.emplace(find, level);
    m_patchInPlace = !find.empty() && find.size() == replacement.size();
    const bool shortFind =
        !find.empty() && CanPatchShortInPlace(m_searcher->Level(), m_searcher->Data(), m_searcher->Size());
    m_vectorPatch = m_patchInPlace && shortFind;
    m_shortCopy = shortFind && find.size() >= 2 && replacement.size() <= kShortReplacementMax;
    m_replacementPadded.assign(m_replacement.size() + kMinCopy, 0);
    std::memcpy(m_replacementPadded.data(), m_replacement.data(), m_replacement.size());
}

// Copies len bytes in whole 16-byte steps, and at least kMinCopy bytes: up to kMinCopy - 1 bytes
// past either end are read and written, so both sides must have that room. Most runs between
// matches in text are shorter than that, and a fixed-size copy costs no mispredicted loop exit.
static inline void CopyShort(unsigned char* dst, const unsigned char* src, size_t len)
{
    std::memcpy(dst, src, kMinCopy);
    for (size_t k = kMinCopy; k < len; k += 16)
        std::memcpy(dst + k, src + k, 16);
}

// Copies exactly len bytes with fixed-size moves (no call into the C runtime, whose memcpy is
// slow in some). The branches depend on len alone, which stays the same for a whole run when
// the bytes are a replacement.
static inline void CopyExact(unsigned char* dst, const unsigned char* src, size_t len)
{
    if (len >= 16) {
        for (size_t k = 0; k + 16 < len; k += 16)
            std::memcpy(dst + k, src + k, 16);
        std::memcpy(dst + len - 16, src + len - 16, 16);
    } else if (len >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + len - 8, src + len - 8, 8);
    } else if (len >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + len - 4, src + len - 4, 4);
    } else if (len > 0) {
        dst[0] = src[0];
        dst[len / 2] = src[len / 2];
        dst[len - 1] = src[len - 1];
    }
}

void Replacer::Feed(const unsigned char* data, size_t len)
{
    Take(data, len, nullptr);
}

void Replacer::FeedInPlace(unsigned char* data, size_t len)
{
    Take(data, len, m_patchInPlace ? data : nullptr);
}

void Replacer::Take(const unsigned char* data, size_t len, unsigned char* writable)
{
    if (!m_searcher) {
        Emit(data, len);
        return;
    }
    const size_t keep = m_searcher->Size() - 1;
    size_t done = 0;
    if (!m_carry.empty()) {
        // Matches that start in the held-back bytes end within the next keep bytes.
        const size_t take = std::min(len, keep);
        m_junction.assign(m_carry.begin(), m_carry.end());
        m_junction.insert(m_junction.end(), data, data + take);
        const size_t decided = ScanBlock(m_junction.data(), m_junction.size());
        if (take == len) {
            m_carry.assign(m_junction.begin() + static_cast<std::ptrdiff_t>(decided), m_junction.end());
            return;
        }
        done = decided - m_carry.size();
        m_carry.clear();
    }
    const size_t decided = writable ? PatchBlock(writable + done, len - done) : ScanBlock(data + done, len - done);
    m_carry.assign(data + done + decided, data + len);
}

void Replacer::Finish()
{
    Emit(m_carry.data(), m_carry.size());
    m_carry.clear();
    Flush();
}

void Replacer::Gap(uint64_t len)
{
    Finish();
    if (len > 0)
        m_sink.Hole(len);
}

void OutputSink::Hole(uint64_t len)
{
    static const unsigned char kZeros[4096] = {};
    for (; len > 0; len -= std::min<uint64_t>(len, sizeof kZeros))
        Write(kZeros, static_cast<size_t>(std::min<uint64_t>(len, sizeof kZeros)));
}

// Emits everything of [p, p + len) that is decided and returns where the undecided tail starts:
// the bytes that could still begin a match continuing past len.
size_t Replacer::ScanBlock(const unsigned char* p, size_t len)
{
    const size_t n = m_searcher->Size();
    if (n == 1) {
        ScanSingleByte(p, len);
        return len;
    }
    const unsigned char* rep = m_replacementPadded.data();
    const size_t r = m_replacement.size();
    const bool shortRep = r <= kShortCopy;
    const unsigned char* end = p + len;
    size_t at[kBatch];
    size_t i = 0;
    // Once occurrences turn out frequent (the searcher has left its byte scan), a short find
    // string is replaced 64 bytes at a time, with fewer branches per occurrence.
    if (m_shortCopy && !m_searcher->UsesMemchr()) {
        for (;;) {
            if (kOutSize - m_outLen < ShortOutputPerWindow(n, r))
                Flush();
            size_t produced = 0;
            const size_t used = ReplaceShortInto(m_searcher->Level(), p + i, len - i, m_searcher->Data(), n, rep, r,
                                                 m_out.get() + m_outLen, kOutSize - m_outLen, produced, m_count);
            m_outLen += produced;
            i += used;
            if (kOutSize - m_outLen >= ShortOutputPerWindow(n, r))
                break;   // it stopped for the end of the input, not for room
        }
    }
    for (;;) {
        const size_t found = m_searcher->FindMany(p + i, len - i, at, kBatch);
        size_t from = 0;
        for (size_t k = 0; k < found; ++k) {
            // The common case, a short run and a short replacement, copied without a call.
            const unsigned char* run = p + i + from;
            const size_t gap = at[k] - from;
            if (gap <= kShortCopy && shortRep && run + gap + kMinCopy <= end) {
                if (kOutSize - m_outLen < gap + r)
                    Flush();
                unsigned char* out = m_out.get() + m_outLen;
                CopyShort(out, run, gap);
                CopyShort(out + gap, rep, r);
                m_outLen += gap + r;
            } else {
                Emit(run, gap);
                Emit(rep, r);
            }
            from = at[k] + n;
        }
        m_count += found;
        i += from;
        if (found < kBatch)
            break;
    }
    const size_t tail = len >= n - 1 ? std::max(i, len - (n - 1)) : i;
    Emit(p + i, tail - i);
    return tail;
}

// ScanBlock for a replacement as long as the find string: the occurrences are overwritten in
// place, and everything decided goes out from p itself.
size_t Replacer::PatchBlock(unsigned char* p, size_t len)
{
    const size_t n = m_searcher->Size();
    size_t tail = len;
    if (m_searcher->IsSingleByte()) {
        PatchSingleByte(p, len);
    } else {
        const unsigned char* rep = m_replacementPadded.data();
        size_t at[kBatch];
        size_t i = 0;
        // A short find string is patched a block at a time, with no branch per occurrence: at
        // tens of GB/s even where nothing matches, and the search below only finishes the end.
        if (m_vectorPatch)
            i = PatchShortInPlace(m_searcher->Level(), p, len, m_searcher->Data(), rep, n, m_count);
        for (;;) {
            const size_t found = m_searcher->FindMany(p + i, len - i, at, kBatch);
            for (size_t k = 0; k < found; ++k)
                CopyExact(p + i + at[k], rep, n);
            m_count += found;
            if (found > 0)
                i += at[found - 1] + n;
            if (found < kBatch)
                break;
        }
        tail = len >= n - 1 ? std::max(i, len - (n - 1)) : i;
    }
    Emit(p, tail);
    return tail;
}

void Replacer::PatchSingleByte(unsigned char* p, size_t len)
{
    const unsigned char b = m_searcher->Data()[0];
    const unsigned char to = static_cast<unsigned char>(m_replacement[0]);
    const VectorLevel level = m_searcher->Level();
    size_t i = 0;
    unsigned shortGaps = 0;
    while (i < len) {
        if (shortGaps >= 16) {
            // Matches are close together: a pass over the block beats a byte scan per match.
            const size_t block = std::min(len - i, kDenseBlock);
            const uint64_t before = m_count;
            size_t j = m_vectorPatch ? PatchShortInPlace(level, p + i, block, &b, &to, 1, m_count) : 0;
            for (j += i; j < i + block; ++j) {
                const unsigned char c = p[j];
                const bool hit = c == b;
                p[j] = hit ? to : c;
                m_count += hit;
            }
            i += block;
            if ((m_count - before) * 16 < block)
                shortGaps = 0;
            continue;
        }
        unsigned char* hit = const_cast<unsigned char*>(FindByte(level, p + i, p + len, b));
        if (hit == p + len)
            return;
        const size_t at = static_cast<size_t>(hit - p);
        shortGaps = at - i < 16 ? shortGaps + 1 : 0;
        *hit = to;
        ++m_count;
        i = at + 1;
    }
}

void Replacer::ScanSingleByte(const unsigned char* p, size_t len)
{
    const unsigned char b = m_searcher->Data()[0];
    const auto* rep = reinterpret_cast<const unsigned char*>(m_replacement.data());
    size_t i = 0;
    unsigned shortGaps = 0;
    while (i < len) {
        if (shortGaps >= 16 && m_replacement.size() <= kDenseMaxReplacement) {
            // Matches are close together: a byte loop beats a memchr call per match.
            i += ScanDense(p + i, len - i);
            shortGaps = 0;
            continue;
        }
        const unsigned char* hit = FindByte(m_searcher->Level(), p + i, p + len, b);
        if (hit == p + len) {
            Emit(p + i, len - i);
            return;
        }
        const size_t at = static_cast<size_t>(hit - p);
        shortGaps = at - i < 16 ? shortGaps + 1 : 0;
        Emit(p + i, at - i);
        Emit(rep, m_replacement.size());
        ++m_count;
        i = at + 1;
    }
}

// One block of the dense loop: each byte, or the replacement where it is b. With Small the
// replacement is copied as 16 bytes from its padded copy; the choice is made once per block,
// outside the byte loop.
template <bool Small>
static inline unsigned char* DenseBlock(const unsigned char* in, size_t block, unsigned char b, unsigned char* out,
                                        const unsigned char* rep, size_t r, uint64_t& matches)
{
    for (size_t j = 0; j < block; ++j) {
        const unsigned char c = in[j];
        if (c == b) {
            if (Small)
                std::memcpy(out, rep, 16);
            else
                CopyExact(out, rep, r);
            out += r;
            ++matches;
        } else {
            *out++ = c;
        }
    }
    return out;
}

// Replaces byte by byte for as long as matches stay dense; returns the bytes consumed (at least 1).
size_t Replacer::ScanDense(const unsigned char* p, size_t len)
{
    const unsigned char b = m_searcher->Data()[0];
    const size_t r = m_replacement.size();
    const unsigned char* rep = m_replacementPadded.data();
    size_t done = 0;
    while (done < len) {
        const size_t perByte = std::max<size_t>(r, 1);
        if (kOutSize - m_outLen < perByte * 64)
            Flush();
        const size_t block = std::min({len - done, kDenseBlock, (kOutSize - m_outLen) / perByte});
        unsigned char* out = m_out.get() + m_outLen;
        uint64_t matches = 0;
        out = r <= 16 ? DenseBlock<true>(p + done, block, b, out, rep, r, matches)
                      : DenseBlock<false>(p + done, block, b, out, rep, r, matches);
        m_outLen = static_cast<size_t>(out - m_out.get());
        m_count += matches;
        done += block;
        if (matches * 16 < block)
            break;
    }
    return done;
}

void Replacer::Emit(const unsigned char* p, size_t len)
{
    if (len == 0)
        return;
    if (len >= kDirectWrite) {
        Flush();
        m_sink.Write(p, len);
        return;
    }
    if (kOutSize - m_outLen < len)
        Flush();
    CopyExact(m_out.get() + m_outLen, p, len);
    m_outLen += len;
}

void Replacer::Flush()
{
    if (m_outLen == 0)
        return;
    const size_t len = m_outLen;
    m_outLen = 0;
    m_sink.Write(m_out.get(), len);
}

} // namespace strindle
