// Replacer: the choice of strategy, chunk joining, the strategies and the output buffer.
#include "Replacer.h"
#include <algorithm>
#include <cstring>

namespace strindle {
namespace {

constexpr size_t kOutSize = 256 * 1024;       // the output buffer
constexpr size_t kScratchSize = 256 * 1024;   // Feed's input copy for a patching strategy
constexpr size_t kMinCopy = 64;               // a short copy moves at least this many bytes
constexpr size_t kOutSlack = kMinCopy;        // room for the overshoot of a short copy
constexpr size_t kShortCopy = 256;            // copies up to this long go in 16-byte steps
constexpr size_t kDirectWrite = 64 * 1024;    // runs this long go to the sink without a copy
constexpr size_t kDenseBlock = 16 * 1024;
constexpr unsigned kDenseAfter = 16;           // occurrences in a row, each within 16 bytes of the one before
constexpr size_t kDenseMaxReplacement = 256;   // keeps a dense block's output within the buffer
constexpr size_t kBatch = 256;                 // occurrences asked of the searcher at a time
constexpr size_t kRunOut = 256 * 1024;         // the replacement over and over, for runs of the find byte
constexpr size_t kMinRun = 4096;               // a run of the find byte this long is written from it

// Fills out's first copies * rep.size() bytes with rep over and over.
void FillRepeated(unsigned char* out, size_t copies, std::string_view rep)
{
    const size_t size = copies * rep.size();
    if (size == 0)
        return;
    std::memcpy(out, rep.data(), rep.size());
    for (size_t filled = rep.size(); filled < size; filled *= 2)
        std::memcpy(out + filled, out, std::min(filled, size - filled));
}

// Whether two occurrences of find can overlap (a proper prefix is also a suffix).
bool CanOverlapItself(std::string_view find)
{
    for (size_t b = 1; b < find.size(); ++b)
        if (find.substr(0, b) == find.substr(find.size() - b))
            return true;
    return false;
}

}   // namespace

Replacer::Replacer(std::string_view find, std::string_view replacement, OutputSink& sink, VectorLevel level)
    : m_kernels(&KernelsFor(level)), m_find(find), m_replacement(replacement), m_sink(sink),
      m_out(new unsigned char[kOutSize + kOutSlack])
{
    const size_t n = find.size(), r = replacement.size();
    if (n > 0)
        m_searcher.emplace(find, level);
    m_keep = n > 0 ? n - 1 : 0;
    m_replacementPadded.assign(r + kMinCopy, 0);
    std::memcpy(m_replacementPadded.data(), replacement.data(), r);

    m_same = find == replacement;
    if (n == 1 && r <= kShortReplacementMax && m_kernels->replaceByte) {
        // The replacement 64 times over, for the windows of a dense run that hold only the find byte.
        m_tile.assign(64 * r + 64, 0);
        FillRepeated(m_tile.data(), 64, replacement);
    }

    const bool shortFind = n >= 2 && n <= 3 && !CanOverlapItself(find);
    if (n == 0) {
        m_scan = &Replacer::PassThrough, m_strategy = "pass through";
    } else if (n == 1 && r == 1) {
        m_patch = &Replacer::PatchByte, m_strategy = "patch byte";
    } else if (n == 1) {
        m_scan = &Replacer::ReplaceByte, m_strategy = "replace byte";
    } else if (r == n && shortFind && m_kernels->patchShort[n - 1]) {
        m_patch = &Replacer::PatchShort, m_strategy = "patch short";
    } else if (r == n) {
        m_patch = &Replacer::PatchFound, m_strategy = "patch found";
    } else if (shortFind && r <= kShortReplacementMax && m_kernels->replaceShort[n - 2]) {
        m_scan = &Replacer::ReplaceShort, m_strategy = "replace short";
    } else {
        m_scan = &Replacer::ReplaceFound, m_strategy = "replace found";
    }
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

// ---------------------------------------------------------------- feeding

void Replacer::Feed(const unsigned char* data, size_t len)
{
    if (!m_patch) {
        Take(data, len);
        return;
    }
    if (!m_scratch)
        m_scratch.reset(new unsigned char[kScratchSize]);
    for (size_t at = 0; at < len; at += kScratchSize) {
        const size_t piece = std::min(kScratchSize, len - at);
        CopyExact(m_scratch.get(), data + at, piece);
        Take(m_scratch.get(), piece);
    }
}

void Replacer::FeedInPlace(unsigned char* data, size_t len)
{
    if (m_patch)
        Take(data, len);
    else
        Take(static_cast<const unsigned char*>(data), len);
}

template <class Byte> void Replacer::Take(Byte* data, size_t len)
{
    size_t done = 0;
    if (!m_carry.empty()) {
        // Matches that start in the held-back bytes end within the next m_keep bytes.
        const size_t take = std::min(len, m_keep);
        m_junction.assign(m_carry.begin(), m_carry.end());
        m_junction.insert(m_junction.end(), data, data + take);
        const size_t decided = Run(m_junction.data(), m_junction.size());
        if (take == len) {
            m_carry.assign(m_junction.begin() + static_cast<std::ptrdiff_t>(decided), m_junction.end());
            return;
        }
        done = decided - m_carry.size();
        m_carry.clear();
    }
    const size_t decided = Run(data + done, len - done);
    m_carry.assign(data + done + decided, data + len);
}

size_t Replacer::RunPatch(unsigned char* p, size_t len)
{
    // A span longer than twice the find string always decides some bytes.
    const size_t span = std::max(kUnchangedSpan, 2 * m_keep + 2);
    size_t done = 0;
    size_t sent = 0;        // handed to the sink up to here
    size_t changeEnd = 0;   // the end of the last changed span not yet handed on; sent where none
    for (;;) {
        const bool last = len - done <= span;
        const uint64_t before = m_count;
        const size_t decided = (this->*m_patch)(p + done, last ? len - done : span);
        if (m_count != before) {
            // What is unchanged before the block's first change, or for long enough since the
            // last one, is passed on its own.
            if (changeEnd == sent ? done > sent : done - changeEnd >= kMinPassed) {
                Flush();
                if (changeEnd > sent)
                    Send(p + sent, changeEnd - sent, true);
                Send(p + changeEnd, done - changeEnd, false);
                sent = done;
            }
            changeEnd = done + decided;
        }
        done += decided;
        if (last)
            break;
    }
    Flush();
    if (changeEnd > sent)
        Send(p + sent, changeEnd - sent, true);
    if (done > std::max(changeEnd, sent))
        Send(p + std::max(changeEnd, sent), done - std::max(changeEnd, sent), false);
    return done;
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

// ---------------------------------------------------------------- the strategies

size_t Replacer::PassThrough(const unsigned char* p, size_t len)
{
    Emit(p, len);
    return len;
}

// Walks the occurrences of the find byte in [p, p + len): one at a time with the byte scan,
// each to hit(from, at) with the bytes since the last one, while they are sparse; once
// kDenseAfter in a row have come less than 16 bytes apart (and mayGoDense), a block at a time
// from offset i through dense(i, matches), which returns the bytes it took and adds their
// occurrences to matches, for as long as each block holds one occurrence in 16 bytes or more.
// Returns the offset behind the last occurrence or block handled. O(len) plus the callbacks.
template <class Hit, class Dense>
size_t Replacer::WalkByte(const unsigned char* p, size_t len, bool mayGoDense, Hit hit, Dense dense)
{
    const unsigned char b = m_searcher->Data()[0];
    size_t i = 0;
    unsigned shortGaps = 0;
    while (i < len) {
        if (mayGoDense && shortGaps >= kDenseAfter) {
            uint64_t matches = 0;
            const size_t block = dense(i, matches);
            i += block;
            if (matches * 16 < block)
                shortGaps = 0;
            continue;
        }
        const unsigned char* at = m_kernels->findByte(p + i, p + len, b);
        if (at == p + len)
            break;
        const size_t pos = static_cast<size_t>(at - p);
        shortGaps = pos - i < 16 ? shortGaps + 1 : 0;
        hit(i, pos);
        i = pos + 1;
    }
    return i;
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

// ReplaceByte's dense step: one block of up to kDenseBlock bytes into the output buffer;
// returns the bytes taken (at least 1 when len is).
size_t Replacer::ReplaceDense(const unsigned char* p, size_t len, uint64_t& matches)
{
    const unsigned char b = m_searcher->Data()[0];
    const size_t r = m_replacement.size();
    if (r <= kShortReplacementMax) {
        // A long run of the find byte alone becomes the replacement over and over, which a buffer
        // of it holds already: written from there, the run costs no copy here.
        const size_t most = r > 0 ? kRunOut / r : len;
        const size_t run = static_cast<size_t>(m_kernels->skipByte(p, p + std::min(len, most), b) - p);
        if (run >= kMinRun) {
            Flush();
            if (!m_run && r > 0) {
                m_run.reset(new unsigned char[most * r]);
                FillRepeated(m_run.get(), most, m_replacement);
            }
            m_count += run;
            matches += run;
            if (r > 0)
                Send(m_run.get(), run * r, true);
            return run;
        }
    }
    const size_t perByte = std::max<size_t>(r, 1);
    if (kOutSize - m_outLen < perByte * 64)
        Flush();
    const size_t block = std::min({len, kDenseBlock, (kOutSize - m_outLen) / perByte});
    const unsigned char* rep = m_replacementPadded.data();
    unsigned char* out = m_out.get() + m_outLen;
    uint64_t found = 0;   // a local, which the byte stores cannot alias
    size_t done = 0;
    if (!m_tile.empty()) {
        // The vector windows, then the rest of the block (under 128 bytes, or what the room left).
        size_t produced = 0;
        done = m_kernels->replaceByte(p, block, b, m_tile.data(), r, out, kOutSize - m_outLen, produced, found);
        out += produced;
    }
    out = r <= 16 ? DenseBlock<true>(p + done, block - done, b, out, rep, r, found)
                  : DenseBlock<false>(p + done, block - done, b, out, rep, r, found);
    m_outLen = static_cast<size_t>(out - m_out.get());
    m_count += found;
    matches += found;
    return block;
}

size_t Replacer::ReplaceByte(const unsigned char* p, size_t len)
{
    const size_t r = m_replacement.size();
    const unsigned char* rep = m_replacementPadded.data();
    const size_t end = WalkByte(
        p, len, r <= kDenseMaxReplacement,
        [&](size_t from, size_t at) {
            Emit(p + from, at - from);
            ++m_count;
            Emit(rep, r);
        },
        [&](size_t from, uint64_t& matches) { return ReplaceDense(p + from, len - from, matches); });
    Emit(p + end, len - end);
    return len;
}

size_t Replacer::PatchByte(unsigned char* p, size_t len)
{
    const unsigned char b = m_searcher->Data()[0];
    const unsigned char to = m_replacementPadded[0];
    const auto patchBlock = m_kernels->patchShort[0];
    WalkByte(
        p, len, true,
        [&](size_t, size_t at) {
            p[at] = to;
            ++m_count;
        },
        [&](size_t from, uint64_t& matches) {
            // A pass over the block beats a byte scan per occurrence.
            const size_t block = std::min(len - from, kDenseBlock);
            uint64_t found = 0;   // a local, which the byte stores cannot alias
            size_t j = from + (patchBlock ? patchBlock(p + from, block, &b, &to, found) : 0);
            for (; j < from + block; ++j) {
                const unsigned char c = p[j];
                const bool hit = c == b;
                p[j] = hit ? to : c;
                found += hit;
            }
            m_count += found;
            matches = found;
            return block;
        });
    return len;
}

size_t Replacer::ReplaceFound(const unsigned char* p, size_t len)
{
    const size_t n = m_searcher->Size();
    const unsigned char* rep = m_replacementPadded.data();
    const size_t r = m_replacement.size();
    const bool shortRep = r <= kShortCopy;
    const unsigned char* end = p + len;
    size_t at[kBatch];
    size_t i = 0;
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
                ++m_count;
            } else {
                Emit(run, gap);
                ++m_count;
                Emit(rep, r);
            }
            from = at[k] + n;
        }
        i += from;
        if (found < kBatch)
            break;
    }
    const size_t tail = len >= n - 1 ? std::max(i, len - (n - 1)) : i;
    Emit(p + i, tail - i);
    return tail;
}

// While the searcher's byte scan finds the rarest byte rare, it outruns any window copy; once it
// has left it (occurrences are frequent) the windows take the block, and ReplaceFound the end.
size_t Replacer::ReplaceShort(const unsigned char* p, size_t len)
{
    const size_t n = m_searcher->Size(), r = m_replacement.size();
    size_t i = 0;
    if (!m_searcher->UsesByteScan()) {
        const auto windows = m_kernels->replaceShort[n - 2];
        for (;;) {
            if (kOutSize - m_outLen < ShortOutputPerWindow(n, r))
                Flush();
            size_t produced = 0;
            i += windows(p + i, len - i, m_searcher->Data(), m_replacementPadded.data(), r, m_out.get() + m_outLen,
                         kOutSize - m_outLen, produced, m_count);
            m_outLen += produced;
            if (kOutSize - m_outLen >= ShortOutputPerWindow(n, r))
                break;   // it stopped for the end of the input, not for room
        }
    }
    return i + ReplaceFound(p + i, len - i);
}

size_t Replacer::PatchFrom(unsigned char* p, size_t len, size_t i)
{
    const size_t n = m_searcher->Size();
    const unsigned char* rep = m_replacementPadded.data();
    size_t at[kBatch];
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
    return len >= n - 1 ? std::max(i, len - (n - 1)) : i;
}

size_t Replacer::PatchFound(unsigned char* p, size_t len)
{
    return PatchFrom(p, len, 0);
}

size_t Replacer::PatchShort(unsigned char* p, size_t len)
{
    const size_t n = m_searcher->Size();
    const size_t i = m_kernels->patchShort[n - 1](p, len, m_searcher->Data(), m_replacementPadded.data(), m_count);
    return PatchFrom(p, len, i);
}

// ---------------------------------------------------------------- output

void Replacer::Emit(const unsigned char* p, size_t len)
{
    if (len == 0)
        return;
    if (len >= kDirectWrite) {
        Flush();
        Send(p, len, MayDiffer());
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
    Send(m_out.get(), len, MayDiffer());
}

void Replacer::Send(const unsigned char* p, size_t len, bool bChanged)
{
    if (bChanged && !m_same)
        m_sink.Write(p, len);
    else
        m_sink.Pass(p, len);
}

}   // namespace strindle
