// Fuzzes the streaming engine: random find and replacement strings, random input and random chunk
// sizes, against the one-position-at-a-time reference scan. Any difference aborts.
#include "../tests/support/NaiveReplace.h"
#include "Replacer.h"
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

struct StringSink : strindle::OutputSink
{
    std::string data;
    void Write(const unsigned char* p, size_t len) override { data.append(reinterpret_cast<const char*>(p), len); }
};

// Folds bytes onto a three-letter alphabet, so that matches and near-matches are common.
void Fold(std::string& s)
{
    for (char& c : s)
        c = static_cast<char>('a' + static_cast<unsigned char>(c) % 3);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const bool folded = fdp.ConsumeBool();
    // The vector code the engine may use (capped by the processor's), and whether it may patch
    // the pieces it is fed: each piece is then a scratch copy, scribbled over once fed.
    const uint8_t mode = fdp.ConsumeIntegral<uint8_t>();
    const auto level = static_cast<strindle::VectorLevel>(mode % 3);
    const bool inPlace = (mode / 3) % 2 == 1;
    // Repeating the input reaches the engine's paths for long runs and full output buffers.
    // One run in eight repeats it, which costs far more time per run.
    const uint8_t r = fdp.ConsumeIntegral<uint8_t>();
    const unsigned repeat = r < 224 ? 1 : (r - 223u) * 40;
    std::string find = fdp.ConsumeRandomLengthString(80);
    std::string rep = fdp.ConsumeRandomLengthString(300);
    std::vector<size_t> chunks(fdp.ConsumeIntegralInRange<size_t>(1, 8));
    for (size_t& c : chunks)
        c = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<size_t>(0, 16)
                              : fdp.ConsumeIntegralInRange<size_t>(0, 1 << 18);
    std::string unit = fdp.ConsumeRemainingBytesAsString();
    if (folded) {
        Fold(find);
        Fold(unit);
    }
    // Up to 160 KiB of input: past the engine's 64 KiB direct-write runs, and with long
    // replacements past its 256 KiB output buffer.
    std::string in;
    for (unsigned i = 0; i < repeat && in.size() < 160 * 1024; ++i)
        in += unit;
    // Tiny chunks over a long input only cost time: keep the number of feeds bounded.
    const size_t least = in.size() / 1024;
    for (size_t& c : chunks)
        c = std::max(c, least);

    StringSink sink;
    strindle::Replacer replacer(find, rep, sink, level);
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::vector<unsigned char> scratch;
    auto feed = [&](size_t from, size_t n) {
        if (!inPlace) {
            replacer.Feed(p + from, n);
            return;
        }
        scratch.assign(p + from, p + from + n);
        replacer.FeedInPlace(scratch.data(), n);
        std::fill(scratch.begin(), scratch.end(), 0x5A);
    };
    const bool moves = std::any_of(chunks.begin(), chunks.end(), [](size_t c) { return c > 0; });
    size_t done = 0;
    for (size_t i = 0; moves && done < in.size(); i = (i + 1) % chunks.size()) {
        const size_t n = std::min(chunks[i], in.size() - done);
        feed(done, n);
        done += n;
    }
    feed(done, in.size() - done);
    replacer.Finish();

    uint64_t count = 0;
    const std::string want = NaiveReplace(in, find, rep, &count);
    if (sink.data != want || replacer.Count() != count) {
        std::fprintf(stderr,
                     "engine differs from the reference (%s, %s, %s): find %zu bytes, replacement %zu, "
                     "input %zu; output %zu bytes (want %zu), count %llu (want %llu)\n",
                     replacer.Strategy(), strindle::VectorLevelName(level), inPlace ? "in place" : "copied",
                     find.size(), rep.size(), in.size(), sink.data.size(), want.size(),
                     static_cast<unsigned long long>(replacer.Count()), static_cast<unsigned long long>(count));
        std::abort();
    }
    return 0;
}
