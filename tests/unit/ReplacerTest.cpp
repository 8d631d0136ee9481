// The streaming engine: a table of replacements, each fed under every way of splitting the input.
#include "Replacer.h"
#include "../support/NaiveReplace.h"
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

struct StringSink : strindle::OutputSink
{
    std::string data;
    void Write(const unsigned char* p, size_t len) override { data.append(reinterpret_cast<const char*>(p), len); }
};

// How the engine is driven: the vector code it may use, and whether it may patch the buffers
// it is fed (each piece is then a scratch copy, overwritten afterwards as a reused read buffer would be).
struct Mode
{
    strindle::VectorLevel level;
    bool inPlace;
};

std::vector<Mode> Modes()
{
    std::vector<Mode> modes;
    for (auto level : {strindle::VectorLevel::None, strindle::VectorLevel::Sse2, strindle::VectorLevel::Avx2})
        if (level <= strindle::DetectVectorLevel())
            for (bool inPlace : {false, true})
                modes.push_back({level, inPlace});
    return modes;
}

std::string Name(const Mode& m)
{
    return std::string(strindle::VectorLevelName(m.level)) + (m.inPlace ? " in place" : " copied");
}

// Runs the engine over in, cut into pieces at the given offsets.
std::string Replace(const std::string& in, const std::string& find, const std::string& rep,
                    const std::vector<size_t>& cuts, uint64_t* count,
                    Mode mode = {strindle::DetectVectorLevel(), false})
{
    StringSink sink;
    strindle::Replacer r(find, rep, sink, mode.level);
    std::vector<unsigned char> scratch;
    auto feed = [&](size_t from, size_t to) {
        const auto* p = reinterpret_cast<const unsigned char*>(in.data()) + from;
        if (!mode.inPlace) {
            r.Feed(p, to - from);
            return;
        }
        scratch.assign(p, p + (to - from));
        r.FeedInPlace(scratch.data(), scratch.size());
        std::fill(scratch.begin(), scratch.end(), '#');
    };
    size_t from = 0;
    for (size_t cut : cuts) {
        feed(from, cut);
        from = cut;
    }
    feed(from, in.size());
    r.Finish();
    *count = r.Count();
    return sink.data;
}

struct Case
{
    const char* name;
    std::string in, find, rep, out;
    uint64_t count;
};

class ReplacerTable : public testing::TestWithParam<Case>
{};

// Whether the table cuts in at i. Every cut of a short input; of a long one (runs of thousands of
// bytes, which every cut would take minutes under the sanitizers), every cut within 64 bytes of
// where the byte changes or the input ends, where a strategy's length thresholds fall as the cut
// moves, and every 61st cut elsewhere.
bool CutMatters(const std::string& in, size_t i)
{
    constexpr size_t kNear = 64;
    if (in.size() <= 2048 || i % 61 == 0)
        return true;
    for (size_t k = i > kNear ? i - kNear : 0; k <= std::min(in.size(), i + kNear); ++k)
        if (k == 0 || k == in.size() || in[k] != in[k - 1])
            return true;
    return false;
}

TEST_P(ReplacerTable, SameOutputWhateverTheChunks)
{
    const Case& c = GetParam();
    uint64_t refCount = 0;
    ASSERT_EQ(NaiveReplace(c.in, c.find, c.rep, &refCount), c.out) << "the table disagrees with the reference";
    ASSERT_EQ(refCount, c.count);
    // Whole, every single cut (of a long input, those that matter), every pair of cuts, and byte
    // by byte.
    std::vector<std::vector<size_t>> splits{{}};
    std::vector<size_t> bytes;
    for (size_t i = 0; i <= c.in.size(); ++i) {
        if (CutMatters(c.in, i))
            splits.push_back({i});
        for (size_t j = i; j <= c.in.size() && c.in.size() <= 40; ++j)
            splits.push_back({i, j});
        bytes.push_back(i);
    }
    splits.push_back(bytes);
    for (const Mode& mode : Modes())
        for (const auto& cuts : splits) {
            uint64_t count = 0;
            EXPECT_EQ(Replace(c.in, c.find, c.rep, cuts, &count, mode), c.out)
                << Name(mode) << " " << testing::PrintToString(cuts);
            EXPECT_EQ(count, c.count) << Name(mode) << " " << testing::PrintToString(cuts);
        }
}

const std::string kDense(5000, 'a');

std::string Times(int n, const std::string& s)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A one-byte find string through every kind of 64-byte window the dense loop tells apart: only
// occurrences, one in two bytes (several such windows in a row, the same each time), a few, none;
// their edges fall anywhere as the input is cut.
Case DenseWindows(const char* name, const std::string& rep)
{
    const std::string x15(15, 'x'), x70(70, 'x');
    return {name, Times(130, "a") + Times(100, "ab") + Times(8, "a" + x15) + x70 + Times(100, "a"),      "a",
            rep,  Times(130, rep) + Times(100, rep + "b") + Times(8, rep + x15) + x70 + Times(100, rep), 338};
}

// Runs of a one-byte find string long enough to be written from a buffer of the replacement
// (4096 bytes and more once the run is dense), one just short of that, and a short one after;
// cuts make any of them shorter, so each side of the length is taken.
Case DenseRuns(const char* name, const std::string& rep)
{
    const std::string a4112(4112, 'a'), a4095(4095, 'a'), a20(20, 'a');
    return {name,
            a4112 + "x" + a4095 + "y" + a20,
            "a",
            rep,
            Times(4112, rep) + "x" + Times(4095, rep) + "y" + Times(20, rep),
            8227};
}

const Case kCases[] = {
    {"Simple", "one old two old three old", "old", "new", "one new two new three new", 3},
    {"EmptyInput", "", "abc", "x", "", 0},
    {"FindLongerThanInput", "ab", "abc", "x", "ab", 0},
    {"EmptyReplacementDeletes", "xaxbxcx", "x", "", "abc", 4},
    {"EvenRun", "aaaa", "aa", "b", "bb", 2},
    {"OddRunKeepsLastByte", "aaa", "aa", "b", "ba", 1},
    {"ReplacementNotRescanned", "ab", "ab", "abab", "abab", 1},
    {"EmptyFindCopies", "abc", "", "x", "abc", 0},
    {"WholeInputIsMatch", "needle", "needle", "N", "N", 1},
    {"MatchAtEndOnly", "xxxxxxxxabc", "abc", "!", "xxxxxxxx!", 1},
    {"PartialAtEnd", "xxabcab", "abcd", "!", "xxabcab", 0},
    {"OverlapTakesLeftmost", "abababa", "aba", "X", "XbX", 2},
    {"SelfOverlapPrefix", "aabaabaaab", "aab", "-", "--a-", 3},
    {"CaseSensitive", "Old old OLD", "old", "new", "Old new OLD", 1},
    {"BinaryBytes", std::string("\0\xff\0\xff\r\n", 6), std::string("\0\xff", 2), "\r\n", "\r\n\r\n\r\n", 2},
    {"SingleByteDense", std::string(100, 'a'), "a", "bb", std::string(200, 'b'), 100},
    {"SingleByteSparse", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxa", "a", "long replacement",
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxlong replacement", 1},
    {"SingleByteDenseToNothing", std::string(50, 'a') + "b" + std::string(50, 'a'), "a", "", "b", 100},
    {"LongNeedleAcrossCuts", "0123456789abcdefghij0123456789abcdefghij", "456789abcdefg", "#", "0123#hij0123#hij", 2},
    {"CrLfLines", "the cat\r\nthe hat\r\n", "the", "THE", "THE cat\r\nTHE hat\r\n", 2},
    // Long enough for the searcher's 64-starts-at-a-time window scan and the engine's short copies, whose
    // runs end anywhere relative to the end of a fed piece; the replacement is as long as the find
    // string, so it is also patched inside the fed buffer where that is allowed.
    {"ManyMatchesInLongerText", Times(30, "x the\r\n") + "the", "the", "THE", Times(30, "x THE\r\n") + "THE", 31},
    // Replacements as long as the find string: patched inside the fed buffer when allowed.
    {"SameLengthOverlapTakesLeftmost", "abababa", "aba", "XYZ", "XYZbXYZ", 2},
    {"SameLengthSingleByte", "xaxbxcxx", "x", "-", "-a-b-c--", 5},
    {"SameLengthSingleByteDense", std::string(40, 'a') + "b" + std::string(40, 'a'), "a", "c",
     std::string(40, 'c') + "b" + std::string(40, 'c'), 80},
    {"SameLengthLongNeedle", "..0123456789abcdefghij..0123456789abcdefghij", "0123456789abcdefghij",
     "ABCDEFGHIJKLMNOPQRST", "..ABCDEFGHIJKLMNOPQRST..ABCDEFGHIJKLMNOPQRST", 2},
    // Frequent enough for the searcher to leave its byte scan part way: a short find string is
    // then replaced 64 bytes at a time.
    {"ShortFindFrequentLonger", Times(300, "x the\r\n") + "the", "the", "THEE", Times(300, "x THEE\r\n") + "THEE", 301},
    {"ShortFindFrequentShorter", Times(300, "ab, thethe") + "th", "the", "th", Times(300, "ab, thth") + "th", 600},
    {"ShortFindFrequentLongest", Times(300, "\r\n.") + "\r\n", "\r\n", std::string(32, '#'),
     Times(300, std::string(32, '#') + ".") + std::string(32, '#'), 301},
    // A 2-byte find string whose occurrences straddle every vector block boundary.
    {"SameLengthPairAcrossBlocks", Times(50, "abc"), "ca", "CA", "ab" + Times(49, "CAb") + "c", 49},
    // The dense one-byte windows with a replacement that doubles, deletes, fills one vector of
    // either width or just more than one, is the longest the windows take, or longer.
    DenseWindows("DenseWindowsDouble", "bb"),
    DenseWindows("DenseWindowsDelete", ""),
    DenseWindows("DenseWindows16", "0123456789ABCDEF"),
    DenseWindows("DenseWindows17", "0123456789ABCDEFG"),
    DenseWindows("DenseWindows32", "0123456789ABCDEFGHIJKLMNOPQRSTUV"),
    DenseWindows("DenseWindows33", "0123456789ABCDEFGHIJKLMNOPQRSTUVW"),
    // Runs of the find byte: doubled, deleted, the longest replacement written from the buffer
    // of it, and one longer, which never is.
    DenseRuns("DenseRunsDouble", "bb"),
    DenseRuns("DenseRunsDelete", ""),
    DenseRuns("DenseRuns32", "0123456789ABCDEFGHIJKLMNOPQRSTUV"),
    DenseRuns("DenseRuns33", "0123456789ABCDEFGHIJKLMNOPQRSTUVW"),
    // Short find strings with 0, 1, 2 and more occurrences in a 64-byte window, shrinking and
    // growing, once frequent occurrences have sent the searcher off its byte scan.
    {"ShortFindWindowsShorter",
     Times(260, "the") + Times(10, std::string(70, '.') + "the" + std::string(30, '.') + "the" + "thethethethe"), "the",
     "t", Times(260, "t") + Times(10, std::string(70, '.') + "t" + std::string(30, '.') + "t" + "tttt"), 320},
    {"ShortFindWindowsLonger",
     Times(260, "ab") + Times(10, std::string(70, '.') + "ab" + std::string(61, '.') + "ab" + "xabab"), "ab", "<long>",
     Times(260, "<long>") +
         Times(10, std::string(70, '.') + "<long>" + std::string(61, '.') + "<long>" + "x<long><long>"),
     300},
    {"LongerRunsAndLongReplacement", Times(6, std::string(70, '.') + "ab"), "ab", std::string(90, 'R'),
     Times(6, std::string(70, '.') + std::string(90, 'R')), 6},
};

INSTANTIATE_TEST_SUITE_P(Table, ReplacerTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The table above reaches every strategy the constructor can choose at each vector level, so
// each one is checked against the reference under every split.
TEST(ReplacerStrategies, TheTableReachesEveryOne)
{
    for (const Mode& mode : Modes()) {
        if (mode.inPlace)
            continue;
        std::set<std::string> want{"pass through", "replace byte", "patch byte", "replace found", "patch found"};
        if (mode.level != strindle::VectorLevel::None)
            want.insert({"replace short", "patch short"});
        std::set<std::string> reached;
        for (const Case& c : kCases) {
            StringSink sink;
            reached.insert(strindle::Replacer(c.find, c.rep, sink, mode.level).Strategy());
        }
        EXPECT_EQ(reached, want) << Name(mode);
    }
}

// Long inputs cross the engine's own buffers and dense/sparse switching; random chunk sizes.
TEST(ReplacerRandom, AgreesWithReferenceOnLargeInputs)
{
    std::mt19937 rng(12345);
    const std::vector<std::pair<std::string, std::string>> patterns{{"a", "bb"},
                                                                    {"a", ""},
                                                                    {"a", "c"},
                                                                    {"ab", "ba"},
                                                                    {"abc", "xyz"},
                                                                    {"aab", "x"},
                                                                    {"abcabd", "Q"},
                                                                    {std::string(20, 'a') + "b", std::string(21, 'z')},
                                                                    {std::string(40, 'a') + "b", "Z"},
                                                                    {"a", std::string(300, 'r')},
                                                                    {std::string(12, 'a'), std::string(70000, 'w')},
                                                                    {"a", "0123456789ABCDEF"},
                                                                    {"a", "0123456789ABCDEFGHIJKLMNOPQRSTUV"},
                                                                    {"a", "0123456789ABCDEFGHIJKLMNOPQRSTUVW"},
                                                                    {"ab", "c"},
                                                                    {"ab", "cde"},
                                                                    {"abc", ""},
                                                                    {"abc", "0123456789ABCDEFGHIJKLMNOPQRSTUV"}};
    // Alphabet 0 is runs: stretches of `a` and of other bytes, each 1 to 300 long, so that whole
    // windows hold only occurrences, none, or a few, and their edges fall anywhere.
    // Alphabet 1 is `a` alone: one run, cut at random, longer than the buffer of the replacement
    // the engine writes long runs of a one-byte find string from.
    for (const auto& [find, rep] : patterns) {
        for (int alphabet : {0, 1, 2, 3, 26}) {
            if (alphabet <= 1 && rep.size() > 64)
                continue;   // runs would make hundreds of megabytes of it
            std::string in(300000, 'a');
            if (alphabet == 0)
                for (size_t at = 0; at < in.size();) {
                    const size_t run = std::min<size_t>(1 + rng() % 300, in.size() - at);
                    const char ch = rng() % 2 ? 'a' : static_cast<char>('b' + rng() % 3);
                    std::fill(in.begin() + static_cast<std::ptrdiff_t>(at),
                              in.begin() + static_cast<std::ptrdiff_t>(at + run), ch);
                    at += run;
                }
            else
                for (char& ch : in)
                    ch = static_cast<char>('a' + rng() % alphabet);
            std::vector<size_t> cuts;
            for (size_t at = rng() % 5000; at < in.size(); at += 1 + rng() % (rng() % 2 ? 70000 : 7))
                cuts.push_back(at);
            uint64_t want = 0;
            const std::string expected = NaiveReplace(in, find, rep, &want);
            for (const Mode& mode : Modes()) {
                uint64_t got = 0;
                const std::string actual = Replace(in, find, rep, cuts, &got, mode);
                ASSERT_EQ(actual.size(), expected.size()) << find << " alphabet " << alphabet << " " << Name(mode);
                ASSERT_TRUE(actual == expected) << find << " alphabet " << alphabet << " " << Name(mode);
                ASSERT_EQ(got, want);
            }
        }
    }
}

// With a replacement of the find string's length, a large piece goes to the sink from the
// caller's buffer itself, patched; with another length it is copied and the buffer stays as fed.
TEST(ReplacerInPlace, PatchesTheFedBufferOnlyForEqualLengths)
{
    struct PointerSink : strindle::OutputSink
    {
        std::vector<const unsigned char*> writes;
        void Write(const unsigned char* p, size_t) override { writes.push_back(p); }
    };
    const std::string text = Times(20000, "x the y\r\n");
    for (const auto& [rep, patches] : {std::pair<std::string, bool>{"THE", true}, {"THEE", false}, {"th", false}}) {
        std::vector<unsigned char> buf(text.begin(), text.end());
        PointerSink sink;
        strindle::Replacer r("the", rep, sink);
        EXPECT_EQ(r.PatchesInPlace(), patches) << rep;
        r.FeedInPlace(buf.data(), buf.size());
        const bool fromBuffer = !sink.writes.empty() && sink.writes.front() == buf.data();
        EXPECT_EQ(fromBuffer, patches) << rep;
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + 10), patches ? "x THE y\r\nx" : "x the y\r\nx") << rep;
    }
}

}   // namespace

namespace {

// Holes in a sparse input: the engine is told of a run of zeros instead of being fed it. The bytes
// held back before it come out as they are (no occurrence can reach into zeros), and the output
// is the same as for the zeros fed, whatever the strategy.
TEST(ReplacerGap, SameAsFeedingTheZeros)
{
    struct HoleSink : StringSink
    {
        void Hole(uint64_t len) override
        {
            data.append(static_cast<size_t>(len), '\0');
            ++holes;
        }
        int holes = 0;
    };
    const std::vector<std::pair<std::string, std::string>> patterns{
        {"ab", "X"}, {"ab", "YZ"}, {"a", "bb"}, {"a", "c"}, {"abcab", ""}, {"", "q"}, {std::string(40, 'a'), "z"}};
    for (const auto& [find, rep] : patterns) {
        for (const Mode& mode : Modes()) {
            // Text that ends in the middle of a possible occurrence, a hole, and more text.
            const std::string before = "xxab" + std::string(50, 'a') + "a", after = "b" + std::string(45, 'a') + "ab";
            HoleSink sink;
            strindle::Replacer replacer(find, rep, sink, mode.level);
            std::string pieces = before;
            replacer.FeedInPlace(reinterpret_cast<unsigned char*>(pieces.data()), pieces.size());
            replacer.Gap(1000);
            std::string rest = after;
            replacer.FeedInPlace(reinterpret_cast<unsigned char*>(rest.data()), rest.size());
            replacer.Finish();
            uint64_t want = 0;
            EXPECT_TRUE(sink.data == NaiveReplace(before + std::string(1000, '\0') + after, find, rep, &want))
                << find << " " << Name(mode);
            EXPECT_EQ(replacer.Count(), want);
            EXPECT_EQ(sink.holes, 1);
        }
    }
}

}   // namespace

namespace {

// Records what the engine passes as the input unchanged apart from what it writes as changed,
// with the output offset of each span passed.
struct SplitSink : strindle::OutputSink
{
    std::string out;
    std::vector<std::pair<size_t, size_t>> passed;   // offset and length of each span passed
    size_t written = 0;
    size_t firstWrite = std::string::npos;   // where the first Write began
    void Write(const unsigned char* p, size_t len) override
    {
        if (firstWrite == std::string::npos)
            firstWrite = out.size();
        out.append(reinterpret_cast<const char*>(p), len);
        written += len;
    }
    void Pass(const unsigned char* p, size_t len) override
    {
        passed.emplace_back(out.size(), len);
        out.append(reinterpret_cast<const char*>(p), len);
    }
    void Hole(uint64_t len) override
    {
        const std::string zeros(static_cast<size_t>(len), '\0');
        Pass(reinterpret_cast<const unsigned char*>(zeros.data()), zeros.size());
    }
    // Where a span passed is not the input's own bytes at its offset: "" when none is.
    std::string PassedNotInput(const std::string& in) const
    {
        for (const auto& [at, len] : passed)
            if (at + len > in.size() || in.compare(at, len, out, at, len) != 0)
                return "span of " + std::to_string(len) + " at " + std::to_string(at);
        return "";
    }
    // The end of the last span passed.
    size_t PassedUpTo() const { return passed.empty() ? 0 : passed.back().first + passed.back().second; }
};

// Every span the engine passes is the input's own bytes at the same offset: all of the output up
// to the first change, and where the replacement is as long as the find string, after it too.
// Where the output is the input (no occurrence, or the replacement equals the find string),
// nothing is written at all.
TEST(ReplacerUnchanged, PassesOnlyTheInputsOwnBytes)
{
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    cases.push_back({"FindEqualsReplacement", Times(9, "x the y "), "the", "the", Times(9, "x the y "), 9});
    cases.push_back({"FindEqualsReplacementByte", Times(9, "xay"), "a", "a", Times(9, "xay"), 9});
    for (const Case& c : cases)
        for (const Mode& mode : Modes())
            for (const std::vector<size_t>& cuts : {std::vector<size_t>{}, {c.in.size() / 2}, {1, 2, 3}}) {
                SCOPED_TRACE(std::string(c.name) + " " + Name(mode) + " " + testing::PrintToString(cuts));
                SplitSink sink;
                strindle::Replacer r(c.find, c.rep, sink, mode.level);
                std::string in = c.in;
                size_t from = 0;
                for (size_t cut : cuts) {
                    cut = std::min(cut, in.size());
                    r.FeedInPlace(reinterpret_cast<unsigned char*>(in.data()) + from, cut - from);
                    from = cut;
                }
                r.FeedInPlace(reinterpret_cast<unsigned char*>(in.data()) + from, in.size() - from);
                r.Finish();
                EXPECT_EQ(sink.out, c.out);
                EXPECT_EQ(sink.PassedNotInput(c.in), "");
                if (c.find.size() != c.rep.size() && sink.firstWrite != std::string::npos) {
                    EXPECT_LE(sink.PassedUpTo(), sink.firstWrite) << "passed after a change that moves offsets";
                }
                EXPECT_EQ(sink.written == 0, c.out == c.in);
            }
}

// A same-length replacement with a few occurrences far apart writes only the spans that hold
// them, whatever the strategy, the vector level and the pieces fed; the rest is passed.
TEST(ReplacerUnchanged, SameLengthWritesOnlySpansWithAnOccurrence)
{
    const size_t kSize = 4 * 1024 * 1024 + 3;
    const std::vector<size_t> kAt{5, 200000 - 1, 1024 * 1024 - 2, 3 * 1024 * 1024 + 777};
    const std::vector<std::pair<std::string, std::string>> patterns{
        {"q", "Q"},     {"qz", "QZ"},     {"qzx", "QZX"},
        {"qzq", "QZQ"}, {"qzqz", "QZQZ"}, {std::string(300, 'q'), std::string(300, 'w')}};
    for (const auto& [find, rep] : patterns)
        for (const Mode& mode : Modes())
            for (const size_t piece : {size_t{1024 * 1024}, size_t{65536}, size_t{4093}}) {
                SCOPED_TRACE(find.substr(0, 8) + " " + Name(mode) + " pieces of " + std::to_string(piece));
                std::string in(kSize, '.');
                for (size_t at : kAt)
                    in.replace(at, find.size(), find);
                SplitSink sink;
                strindle::Replacer r(find, rep, sink, mode.level);
                std::string buffer = in;
                for (size_t at = 0; at < buffer.size(); at += piece)
                    r.FeedInPlace(reinterpret_cast<unsigned char*>(buffer.data()) + at,
                                  std::min(piece, buffer.size() - at));
                r.Finish();
                uint64_t want = 0;
                EXPECT_TRUE(sink.out == NaiveReplace(in, find, rep, &want));
                EXPECT_EQ(r.Count(), want);
                EXPECT_EQ(sink.PassedNotInput(in), "");
                EXPECT_LE(sink.written, kAt.size() * 2 * (strindle::kUnchangedSpan + find.size()));
            }
}

// Far into a long input, the first change is known late: all the unchanged bytes before it but
// the engine's own buffer and the piece fed last are passed, whatever the strategy, and holes too.
TEST(ReplacerUnchanged, PassesUpToTheFirstChangeInLongInput)
{
    const size_t kFirst = 3 * 1024 * 1024;
    const std::vector<std::pair<std::string, std::string>> patterns{{"q", "Q"},
                                                                    {"q", "QQ"},
                                                                    {"qz", "QZ"},
                                                                    {"qz", "Q"},
                                                                    {"qzq", "QZQZ"},
                                                                    {"qzqzqzqz", "x"},
                                                                    {std::string(12, 'q'), std::string(70000, 'w')}};
    for (const auto& [find, rep] : patterns)
        for (const Mode& mode : Modes()) {
            SCOPED_TRACE(find + " " + Name(mode));
            // Starts of an occurrence, never a whole one, all through the unchanged part.
            std::string in(kFirst, '.');
            for (size_t i = 0; find.size() > 1 && i < in.size(); i += 61)
                in[i] = 'q';
            const std::string tail = find + " then " + find + std::string(100000, '-') + find;
            SplitSink sink;
            strindle::Replacer r(find, rep, sink, mode.level);
            std::string head = in.substr(0, kFirst / 2);
            r.FeedInPlace(reinterpret_cast<unsigned char*>(head.data()), head.size());
            r.Gap(4096);
            // In pieces, as a file is read: a patching strategy hands on a piece at a time.
            std::string rest = in.substr(kFirst / 2) + tail;
            for (size_t at = 0; at < rest.size(); at += 65536)
                r.FeedInPlace(reinterpret_cast<unsigned char*>(rest.data()) + at,
                              std::min<size_t>(65536, rest.size() - at));
            r.Finish();
            const std::string whole = in.substr(0, kFirst / 2) + std::string(4096, '\0') + in.substr(kFirst / 2) + tail;
            EXPECT_TRUE(sink.out == NaiveReplace(whole, find, rep));
            EXPECT_GE(sink.firstWrite, kFirst - 512 * 1024);
            EXPECT_EQ(sink.PassedNotInput(whole), "");
        }
}

}   // namespace
