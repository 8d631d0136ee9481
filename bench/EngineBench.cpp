// The engine on the cases bench/run measures, in memory: bytes of input per second.
#include "Replacer.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <random>
#include <string>

namespace {

// Counts what the engine emits and touches it no further.
struct NullSink : strindle::OutputSink
{
    size_t bytes = 0;
    void Write(const unsigned char*, size_t len) override { bytes += len; }
};

// Input size: $STRINDLE_BENCH_SIZE in bytes (K and M suffixes allowed), 16 MiB by default.
size_t InputSize()
{
    const char* env = std::getenv("STRINDLE_BENCH_SIZE");
    if (!env || !*env)
        return 16u << 20;
    char* end = nullptr;
    size_t n = std::strtoull(env, &end, 10);
    if (*end == 'K' || *end == 'k')
        n <<= 10;
    else if (*end == 'M' || *end == 'm')
        n <<= 20;
    return n < 4096 ? 4096 : n;
}

// The vector code to measure: what the processor check picks, capped by $STRINDLE_VECTOR (none or
// sse2) to show what a processor without AVX2, or without SSE2, gets.
strindle::VectorLevel BenchLevel()
{
    strindle::VectorLevel level = strindle::DetectVectorLevel();
    if (const char* cap = std::getenv("STRINDLE_VECTOR")) {
        if (std::strcmp(cap, "none") == 0)
            level = strindle::VectorLevel::None;
        else if (std::strcmp(cap, "sse2") == 0 && level == strindle::VectorLevel::Avx2)
            level = strindle::VectorLevel::Sse2;
    }
    return level;
}

// English-like words in CR LF lines, with `the` about every 60 bytes.
std::string Text(size_t size)
{
    static const char* const kWords[] = {
        "the",   "the",     "of",      "and",     "to",        "a",     "in",    "is",     "that",  "it",
        "for",   "was",     "on",      "with",    "as",        "be",    "at",    "by",     "this",  "from",
        "or",    "but",     "not",     "are",     "which",     "other", "there", "river",  "house", "people",
        "water", "number",  "world",   "between", "important", "small", "large", "little", "found", "could",
        "would", "because", "through", "letter",  "window",    "time",  "day",   "way",    "man",   "long",
        "good",  "new",     "old",     "first",   "great",     "right"};
    std::mt19937 rng(2026);
    std::string s;
    s.reserve(size + 64);
    while (s.size() < size) {
        const int words = 6 + static_cast<int>(rng() % 9);
        for (int w = 0; w < words; ++w) {
            s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
            s += w + 1 < words ? " " : ".\r\n";
        }
    }
    s.resize(size);
    return s;
}

std::string Letters(std::mt19937& rng, char first, size_t n)
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s(1, first);
    while (s.size() < n)
        s += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    return s;
}

// Feeds in 1 MiB pieces, as the replace job reads. In place, each piece is first copied into a
// reused buffer (as a read would fill it) and fed with FeedInPlace, the way the replace job does.
void Run(benchmark::State& state, const std::string& in, const std::string& find, const std::string& rep,
         bool inPlace = false)
{
    constexpr size_t kChunk = 1 << 20;   // the read size of the replace job
    static std::vector<unsigned char> buffer(kChunk);
    uint64_t count = 0;
    for (auto _ : state) {
        NullSink sink;
        strindle::Replacer r(find, rep, sink, BenchLevel());
        for (size_t at = 0; at < in.size(); at += kChunk) {
            const auto* p = reinterpret_cast<const unsigned char*>(in.data()) + at;
            const size_t n = std::min(kChunk, in.size() - at);
            if (inPlace) {
                std::memcpy(buffer.data(), p, n);
                r.FeedInPlace(buffer.data(), n);
            } else {
                r.Feed(p, n);
            }
        }
        r.Finish();
        count = r.Count();
        state.SetLabel(r.Strategy());
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["matches"] = static_cast<double>(count);
}

void FrequentShortMatches(benchmark::State& state)
{
    static const std::string in = Text(InputSize());
    Run(state, in, "the", "THE");
}

// The same, read into a buffer and patched there: what the replace job does for `the` -> `THE`.
void FrequentSameLengthInPlace(benchmark::State& state)
{
    static const std::string in = Text(InputSize());
    Run(state, in, "the", "THE", true);
}

void FrequentLonger(benchmark::State& state)
{
    static const std::string in = Text(InputSize());
    Run(state, in, "the", "THEE", true);
}

void FrequentShorter(benchmark::State& state)
{
    static const std::string in = Text(InputSize());
    Run(state, in, "the", "th", true);
}

// Only the copy into the read buffer that the in-place cases pay too: their floor.
void CopyOnly(benchmark::State& state)
{
    static const std::string in = Text(InputSize());
    Run(state, in, "Xylophone", "Xylophone", true);
}

void NoMatch(benchmark::State& state)
{
    static const std::string in = Text(InputSize());
    Run(state, in, "Xylophone", "y");
}

void Dense(benchmark::State& state)
{
    static const std::string in(InputSize(), 'a');
    Run(state, in, "a", "bb");
}

// Dense but mixed: every other byte an occurrence; runs of 1 to 40 occurrences and of other
// bytes at random.
void DenseAlternating(benchmark::State& state)
{
    static const std::string in = [] {
        std::string s;
        while (s.size() < InputSize())
            s += "ab";
        return s;
    }();
    Run(state, in, "a", "bb");
}

void DenseRuns(benchmark::State& state)
{
    static const std::string in = [] {
        std::mt19937 rng(11);
        std::string s;
        while (s.size() < InputSize())
            s.append(1 + rng() % 40, rng() % 2 ? 'a' : 'x');
        s.resize(InputSize());
        return s;
    }();
    Run(state, in, "a", "bb");
}

// Each byte an occurrence or not at random, half and half: no branch on them can be predicted.
void DenseRandom(benchmark::State& state)
{
    static const std::string in = [] {
        std::mt19937 rng(13);
        std::string s(InputSize(), 'x');
        for (char& c : s)
            c = rng() % 2 ? 'a' : 'x';
        return s;
    }();
    Run(state, in, "a", "bb");
}

void Pathological(benchmark::State& state)
{
    static const std::string in(InputSize(), 'a');
    Run(state, in, std::string(3999, 'a') + "b", "X");
}

void LongStrings(benchmark::State& state)
{
    std::mt19937 rng(7);
    static const std::string find = Letters(rng, 'Q', 1024);
    static const std::string rep = Letters(rng, 'R', 2048);
    static const std::string in = [] {
        const std::string filler = Text(64 * 1024 - 1024);
        std::string s;
        while (s.size() < InputSize())
            s += filler + find;
        s.resize(InputSize());
        return s;
    }();
    Run(state, in, find, rep);
}

// Every position passes the rare-byte prefilter: the searcher falls back to its linear scan.
void PrefilterDefeated(benchmark::State& state)
{
    static const std::string in(InputSize(), 'b');
    std::string find;
    for (int i = 0; i < 500; ++i)
        find += "ab";
    Run(state, in, find + "ba", "X");
}

BENCHMARK(FrequentShortMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(FrequentSameLengthInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(FrequentLonger)->Unit(benchmark::kMillisecond);
BENCHMARK(FrequentShorter)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(NoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(Dense)->Unit(benchmark::kMillisecond);
BENCHMARK(DenseAlternating)->Unit(benchmark::kMillisecond);
BENCHMARK(DenseRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(DenseRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(Pathological)->Unit(benchmark::kMillisecond);
BENCHMARK(LongStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(PrefilterDefeated)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
