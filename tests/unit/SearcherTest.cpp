// The searcher: needles against haystacks, with padding before and after, and its worst cases.
#include "Searcher.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

size_t Naive(const std::string& hay, const std::string& needle)
{
    const size_t at = hay.find(needle);
    return at == std::string::npos ? strindle::Searcher::npos : at;
}

// Every level this processor runs: the run-time choice is exercised both ways on one machine.
std::vector<strindle::VectorLevel> Levels()
{
    std::vector<strindle::VectorLevel> levels{strindle::VectorLevel::None};
    for (auto level : {strindle::VectorLevel::Sse2, strindle::VectorLevel::Avx2})
        if (level <= strindle::DetectVectorLevel())
            levels.push_back(level);
    return levels;
}

size_t Find(strindle::Searcher& s, const std::string& hay)
{
    return s.Find(reinterpret_cast<const unsigned char*>(hay.data()), hay.size());
}

TEST(Searcher, AgreesWithNaiveUnderPadding)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a", "a"},
        {"ab", "b"},
        {"ab", "ab"},
        {"xab", "ab"},
        {"aab", "aab"},
        {"abcab", "cab"},
        {"the cat", "the"},
        {"zzzz", "q"},
        {"q", "qq"},
        {std::string("\0\0\1", 3), std::string("\0\1", 2)},
        {"mississippi", "issip"},
        {"aaaaaaaab", "aaab"},
        {"abababc", "ababc"},
        {"xyz", "xyzw"},
        // A match must fit inside the haystack: a prefix at its end, an empty one, the needle alone.
        {"xxab", "abc"},
        {"", "abc"},
        {"abc", "abc"},
    };
    const std::string pads[] = {"", "-", "zzzzzzzzzzzzzzzz", std::string(1000, '.')};
    for (auto level : Levels())
        for (const auto& [hay, needle] : cases)
            for (const auto& before : pads)
                for (const auto& after : pads) {
                    const std::string h = before + hay + after;
                    strindle::Searcher s(needle, level);
                    EXPECT_EQ(Find(s, h), Naive(h, needle))
                        << "needle " << needle << " in " << h << " level " << VectorLevelName(level);
                }
}

// Haystacks that make a rare-byte prefilter verify long false candidates at every position:
// the searcher must still find the right offsets (it switches to its linear fallback).
TEST(Searcher, AdversarialCandidatesStillCorrect)
{
    std::string needle;
    for (int i = 0; i < 500; ++i)
        needle += "ab";
    needle += "ba";
    std::string hay;
    for (int i = 0; i < 200000; ++i)
        hay += "ab";
    const std::string tail = hay + needle;
    strindle::Searcher s(needle);
    EXPECT_EQ(Find(s, hay), strindle::Searcher::npos);
    EXPECT_EQ(Find(s, tail), hay.size());
    EXPECT_EQ(Find(s, tail), Naive(tail, needle));
}

// Successive non-overlapping occurrences, the way the engine asks for them: in batches of any
// size, each batch resuming behind the last occurrence of the one before.
std::vector<size_t> NaiveAll(const std::string& hay, const std::string& needle)
{
    std::vector<size_t> all;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size()))
        all.push_back(at);
    return all;
}

std::vector<size_t> FindAll(strindle::Searcher& s, const std::string& hay, size_t batch)
{
    std::vector<size_t> all;
    std::vector<size_t> out(batch);
    const auto* p = reinterpret_cast<const unsigned char*>(hay.data());
    size_t from = 0;
    for (;;) {
        const size_t found = s.FindMany(p + from, hay.size() - from, out.data(), batch);
        for (size_t k = 0; k < found; ++k)
            all.push_back(from + out[k]);
        if (found < batch)
            return all;
        from = all.back() + s.Size();
    }
}

TEST(Searcher, FindManyAgreesWithNaiveInEveryBatchSize)
{
    // Runs long enough for the 64-starts-at-a-time window scan, its tail, and occurrences that
    // overlap a block boundary or each other.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "the other theme, then the\r\n" + std::string(i % 7, 'h');
    const std::pair<std::string, std::string> cases[] = {
        {text, "the"},
        {text, "th"},
        {text, "h"},
        {text, "\r\n"},
        {text, "theme, then"},
        {std::string(100, 'a'), "aa"},
        {std::string(101, 'a'), "aaa"},
        {std::string(64, 'a') + "b", std::string(33, 'a') + "b"},
        {"abababababababababababababababababab", "abab"},
        {std::string(50, 'x'), "y"},
    };
    for (auto level : Levels())
        for (const auto& [hay, needle] : cases)
            for (size_t batch : {1, 2, 3, 256})
                for (size_t pad : {0, 1, 15, 16, 17, 63, 64, 65}) {
                    const std::string h = std::string(pad, '.') + hay + std::string(pad, ',');
                    strindle::Searcher s(needle, level);
                    EXPECT_EQ(FindAll(s, h, batch), NaiveAll(h, needle))
                        << "needle " << needle << " batch " << batch << " pad " << pad << " level "
                        << VectorLevelName(level);
                }
}

// A batch that meets a haystack where every position passes the prefilter switches to the
// linear fallback part way and must still deliver the occurrences behind the switch.
TEST(Searcher, FindManyKeepsFindingAfterTheFallback)
{
    std::string needle;
    for (int i = 0; i < 500; ++i)
        needle += "ab";
    needle += "ba";
    const std::string hay = needle + std::string(200000, 'b') + needle + "abab" + needle;
    for (auto level : Levels()) {
        strindle::Searcher s(needle, level);
        EXPECT_EQ(FindAll(s, hay, 8), NaiveAll(hay, needle)) << VectorLevelName(level);
        EXPECT_TRUE(s.UsesLinearFallback());
    }
}

// The prefilter starts with a byte scan for the rarest byte and leaves it, mid-haystack, once that
// byte turns out to be common; the occurrences on both sides of the switch must all be found. Each
// of the needle's bytes is made common in turn, so whichever the searcher takes for the rarest, one
// haystack makes it leave the byte scan; without vector compares it never leaves.
TEST(Searcher, SwitchFromByteScanToWindowScanMidHaystack)
{
    for (const char common : {'z', 'q', 'x'}) {
        std::string sparse, dense;
        for (int i = 0; i < 300; ++i)
            sparse += std::string(200, '.') + "zqx";
        for (int i = 0; i < 2000; ++i)
            dense += (i % 3 ? std::string(2, common) + "." : std::string("zqx")) + std::string(i % 5, common);
        const std::string hay = sparse + dense + sparse;
        for (auto level : Levels())
            for (size_t batch : {1, 7, 256}) {
                strindle::Searcher s("zqx", level);
                EXPECT_EQ(FindAll(s, hay, batch), NaiveAll(hay, "zqx"))
                    << "common " << common << " batch " << batch << " level " << VectorLevelName(level);
                strindle::Searcher stays("zqx", level);
                EXPECT_EQ(FindAll(stays, sparse, batch), NaiveAll(sparse, "zqx"));
            }
    }
}

// The byte scans at every level: findByte (behind single-byte needles and the prefilter) for
// the one 0xE9 among dots, and skipByte (behind runs of a single-byte needle) for the one dot
// among 0xE9s, at every offset of a block long enough for each step width, and the blocks around it.
TEST(Searcher, ByteScansAtEveryOffsetAndLevel)
{
    for (const bool skip : {false, true})
        for (auto level : Levels())
            for (size_t at = 0; at <= 300; ++at)
                for (size_t from : {size_t{0}, size_t{1}, size_t{7}}) {
                    std::string h(300, skip ? '\xE9' : '.');
                    if (at < h.size())
                        h[at] = skip ? '.' : '\xE9';
                    const auto* p = reinterpret_cast<const unsigned char*>(h.data());
                    const size_t want = at >= from && at < h.size() ? at : h.size();
                    const auto& k = strindle::KernelsFor(level);
                    const unsigned char* got =
                        skip ? k.skipByte(p + from, p + h.size(), 0xE9) : k.findByte(p + from, p + h.size(), 0xE9);
                    EXPECT_EQ(got - p, static_cast<ptrdiff_t>(want))
                        << (skip ? "skip" : "find") << " at " << at << " from " << from << " level "
                        << VectorLevelName(level);
                }
}

// The processor check caps what a searcher asks for: one that asks for the widest vector code
// finds right on any processor, where code the processor lacks would stop the program. (It also
// says which vector code the tables here ran with, for the test phases' output.)
TEST(Searcher, LevelNeverAboveTheProcessors)
{
    std::printf("vector code: up to %s, at %zu bits\n", strindle::VectorLevelName(strindle::DetectVectorLevel()),
                sizeof(void*) * 8);
    std::string hay;
    for (int i = 0; i < 100; ++i)
        hay += "the other theme, then the\r\n";
    strindle::Searcher s("the", strindle::VectorLevel::Avx2);
    EXPECT_EQ(FindAll(s, hay, 256), NaiveAll(hay, "the"));
}

// Needles whose rarest bytes stand first, last, in the middle, twice or not at all, among near
// misses: the needle with one byte changed at an offset, for offsets at both ends and the middle
// (every offset of a short needle), so that whichever offsets the prefilter looks at, some near
// miss passes it and fails only later. Every occurrence is found and no near miss is taken for one,
// at every level and batch size.
TEST(Searcher, FindsAmongNearMissesWhereverTheRarestBytesStand)
{
    auto commonness = [](unsigned char b) { return strindle::ByteCommonness(b); };
    unsigned char commonest = 0, rarest = 0;
    for (int b = 0; b < 256; ++b) {
        if (commonness(static_cast<unsigned char>(b)) > commonness(commonest))
            commonest = static_cast<unsigned char>(b);
        if (commonness(static_cast<unsigned char>(b)) < commonness(rarest))
            rarest = static_cast<unsigned char>(b);
    }
    const std::string needles[] = {
        "the",
        "ab",
        "q",
        "zqx",
        "mississippi",
        std::string("\0\1", 2),
        std::string(1, static_cast<char>(rarest)) + std::string(40, static_cast<char>(commonest)),
        std::string(20, static_cast<char>(commonest)) + static_cast<char>(rarest) +
            std::string(20, static_cast<char>(commonest)),
        std::string(3999, static_cast<char>(commonest)) + static_cast<char>(rarest),
    };
    for (const std::string& needle : needles) {
        SCOPED_TRACE("needle of " + std::to_string(needle.size()) + " bytes: " + needle.substr(0, 16));
        const size_t n = needle.size();
        std::set<size_t> offsets = {0, n / 2, n - 1};
        for (size_t i = 0; i < n && i < 64; ++i)
            offsets.insert(i);
        for (size_t back = 1; back <= 3 && back <= n; ++back)
            offsets.insert(n - back);
        std::string hay(70, static_cast<char>(commonest));
        for (const size_t at : offsets) {
            std::string miss = needle;
            miss[at] = static_cast<char>(miss[at] == static_cast<char>(commonest) ? rarest : commonest);
            hay += miss + "." + needle + std::string(at % 5, static_cast<char>(commonest));
        }
        for (auto level : Levels())
            for (size_t batch : {1, 256}) {
                strindle::Searcher s(needle, level);
                EXPECT_EQ(FindAll(s, hay, batch), NaiveAll(hay, needle))
                    << "batch " << batch << " level " << VectorLevelName(level);
            }
    }
}

}   // namespace
