// The searcher: needles against haystacks, with padding before and after, and its worst cases.
#include "Searcher.h"
#include <gtest/gtest.h>

namespace {

size_t Naive(const std::string& hay, const std::string& needle)
{
    const size_t at = hay.find(needle);
    return at == std::string::npos ? strindle::Searcher::npos : at;
}

size_t Find(strindle::Searcher& s, const std::string& hay)
{
    return s.Find(reinterpret_cast<const unsigned char*>(hay.data()), hay.size());
}

TEST(Searcher, AgreesWithNaiveUnderPadding)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a", "a"}, {"ab", "b"}, {"ab", "ab"}, {"xab", "ab"}, {"aab", "aab"}, {"abcab", "cab"},
        {"the cat", "the"}, {"zzzz", "q"}, {"q", "qq"}, {std::string("\0\0\1", 3), std::string("\0\1", 2)},
        {"mississippi", "issip"}, {"aaaaaaaab", "aaab"}, {"abababc", "ababc"}, {"xyz", "xyzw"},
    };
    const std::string pads[] = {"", "-", "zzzzzzzzzzzzzzzz", std::string(1000, '.')};
    for (const auto& [hay, needle] : cases)
        for (const auto& before : pads)
            for (const auto& after : pads) {
                const std::string h = before + hay + after;
                strindle::Searcher s(needle);
                EXPECT_EQ(Find(s, h), Naive(h, needle)) << "needle " << needle << " in " << h;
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

TEST(Searcher, MatchMustFitInsideTheHaystack)
{
    strindle::Searcher s("abc");
    EXPECT_EQ(Find(s, "xxab"), strindle::Searcher::npos);
    EXPECT_EQ(Find(s, ""), strindle::Searcher::npos);
    EXPECT_EQ(Find(s, "abc"), 0u);
}

} // namespace
