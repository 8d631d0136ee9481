// The option state machine: argument vectors against the record they must produce.
#include "StrindleCommandLineInfo.h"
#include "CWinApp.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Record
{
    bool silent;
    const char* output;
    const char* input;
    const char* replace;
    const char* find;
    const char* log;
};

struct Case
{
    const char* name;
    std::vector<const char*> args;
    Record want;
};

class TestApp : public CWinApp {};

class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, FillsTheRecord)
{
    const Case& c = GetParam();
    std::vector<char*> argv{const_cast<char*>("strindle")};
    for (const char* a : c.args)
        argv.push_back(const_cast<char*>(a));
    s_nPendingOption = 0;
    CWinApp::s_argc = static_cast<int>(argv.size());
    CWinApp::s_argv = argv.data();
    TestApp app;
    CStrindleCommandLineInfo info;
    app.ParseCommandLine(info);

    EXPECT_EQ(info.m_bSilent != FALSE, c.want.silent);
    EXPECT_STREQ(info.m_strOutputFile, c.want.output);
    EXPECT_STREQ(info.m_strInputFile, c.want.input);
    EXPECT_STREQ(info.m_strReplaceString, c.want.replace);
    EXPECT_STREQ(info.m_strFindString, c.want.find);
    EXPECT_STREQ(info.m_strLogFile, c.want.log);
}

const Case kCases[] = {
    {"Full", {"-s", "-i", "a.txt", "-f", "abc", "-r", "xyz", "-l", "run.log", "b.txt"},
     {true, "b.txt", "a.txt", "xyz", "abc", "run.log"}},
    {"DashOIsUnknown", {"-s", "-i", "a.txt", "-o", "b.txt", "-f", "abc"}, {true, "b.txt", "a.txt", "", "abc", ""}},
    {"SlashAndUpperCase", {"/S", "/I", "a.txt", "b.txt"}, {true, "b.txt", "a.txt", "", "", ""}},
    {"SilentDropsWaitingOption", {"-i", "-s", "x.txt"}, {true, "x.txt", "", "", "", ""}},
    {"OptionReplacesWaitingOne", {"-i", "-f", "abc"}, {false, "", "", "", "abc", ""}},
    {"TrailingOptionGetsNothing", {"-f", "abc", "-f"}, {false, "", "", "", "abc", ""}},
    {"WholeNameCompared", {"-input", "a.txt"}, {false, "a.txt", "", "", "", ""}},
    {"UnknownFlagKeepsOptionWaiting", {"-f", "-x", "abc"}, {false, "", "", "", "abc", ""}},
    {"LoneDashKeepsOptionWaiting", {"-r", "-", "new"}, {false, "", "", "new", "", ""}},
    {"EmptyArgumentIsAValue", {"-f", "abc", "-f", ""}, {false, "", "", "", "", ""}},
    {"RegServerIgnored", {"-f", "-RegServer", "abc", "/regserver"}, {false, "", "", "", "abc", ""}},
    {"LastPlainParameterWins", {"a.txt", "b.txt"}, {false, "b.txt", "", "", "", ""}},
    {"RepeatedOptionLastWins", {"-l", "one.log", "-L", "two.log"}, {false, "", "", "", "", "two.log"}},
    {"MixedCaseFlags", {"-S", "/f", "x", "-R", "y"}, {true, "", "", "y", "x", ""}},
    {"NoArguments", {}, {false, "", "", "", "", ""}},
    {"ValuesKeepTheirBytes", {"-f", "a b\t\"c\"", "-r", "\xe9\xff"}, {false, "", "", "\xe9\xff", "a b\t\"c\"", ""}},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The pending option is one process-wide value: an option left waiting by one walk is still
// waiting when the next walk begins.
TEST(CommandLineState, PendingOptionOutlivesTheWalk)
{
    s_nPendingOption = 0;
    CStrindleCommandLineInfo first;
    first.ParseParam("i", TRUE, TRUE);
    CStrindleCommandLineInfo second;
    second.ParseParam("a.txt", FALSE, TRUE);
    EXPECT_STREQ(second.m_strInputFile, "a.txt");
    EXPECT_STREQ(second.m_strOutputFile, "");
    EXPECT_EQ(s_nPendingOption, 0);
}

// Only the last argument is marked last, and an unrecognised flag reaches the base with it.
TEST(CommandLineState, UnknownFlagReachesBaseWithLastMark)
{
    struct Spy : CStrindleCommandLineInfo
    {
        std::vector<std::pair<std::string, bool>> calls;
        void ParseParam(const char* p, BOOL bFlag, BOOL bLast) override
        {
            calls.emplace_back(std::string(bFlag ? "-" : "") + p, bLast != FALSE);
        }
    };
    std::vector<char*> argv{const_cast<char*>("x"), const_cast<char*>("/a"), const_cast<char*>("b"),
                            const_cast<char*>("--c")};
    CWinApp::s_argc = 4;
    CWinApp::s_argv = argv.data();
    TestApp app;
    Spy spy;
    app.ParseCommandLine(spy);
    const std::vector<std::pair<std::string, bool>> want{{"-a", false}, {"b", false}, {"--c", true}};
    EXPECT_EQ(spy.calls, want);
}

} // namespace
