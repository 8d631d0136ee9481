// The option state machine: argument vectors against the record they must produce.
#include "StrindleCommandLineInfo.h"
#include "CWinApp.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Filled by position in the tables, so the order matters: output stands before input and replace
// before find, the reverse of how the cases usually type them. In "Full", "-f abc -r xyz" is
// therefore written "xyz", "abc". An empty string stands both for a field never filled and for one
// given an empty value.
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
    // Becomes part of the test's name, so it must be unique in its table and hold only letters and
    // digits.
    const char* name;
    // The arguments without the program name, which Walk puts in front.
    std::vector<const char*> args;
    Record want;
};

class TestApp : public CWinApp
{};

// Whether '/' marks a flag on the system this test runs on (Windows) or starts a path (POSIX).
constexpr bool kSlashMarksFlag = STRINDLE_SLASH_MARKS_FLAG;

// Runs one argument vector through the application's own parser, from a state with no option
// waiting. The casts only fit the element type of argv: the strings are literals, so nothing may
// write through them.
void Walk(const std::vector<const char*>& args, CStrindleCommandLineInfo& info)
{
    std::vector<char*> argv{const_cast<char*>("strindle")};
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    // The pending option outlives a walk, and a case such as "TrailingOptionGetsNothing" ends with
    // one waiting. Without this reset the next case's first plain argument could land in the wrong
    // field.
    s_nPendingOption = 0;
    // Count and pointer are taken only now that argv is complete, since a later push_back could
    // move the array.
    CWinApp::s_argc = static_cast<int>(argv.size());
    CWinApp::s_argv = argv.data();
    TestApp app;
    app.ParseCommandLine(info);
}

// Uses EXPECT throughout, so one run reports every field that differs. The note of a missing value
// is not compared here; ValueMissing checks it.
void ExpectRecord(const CStrindleCommandLineInfo& info, const Record& want)
{
    // BOOL is an int, so it is reduced to true or false before the comparison.
    EXPECT_EQ(info.m_bSilent != FALSE, want.silent);
    EXPECT_STREQ(info.m_strOutputFile, want.output);
    EXPECT_STREQ(info.m_strInputFile, want.input);
    EXPECT_STREQ(info.m_strReplaceString, want.replace);
    EXPECT_STREQ(info.m_strFindString, want.find);
    EXPECT_STREQ(info.m_strLogFile, want.log);
}

class CommandLine : public testing::TestWithParam<Case>
{};

TEST_P(CommandLine, FillsTheRecord)
{
    // A new record for each case: the fields a case leaves alone are expected to be empty, and
    // silent to be false.
    CStrindleCommandLineInfo info;
    Walk(GetParam().args, info);
    ExpectRecord(info, GetParam().want);
}

// The pairs to keep apart are flags that drop a waiting option and flags that leave it waiting. In
// "-i -s x.txt" the silent switch drops -i, so x.txt becomes the output name; in "-f -x abc" the
// unknown -x changes nothing and abc still goes to -f.
const Case kCases[] = {
    {"Full",
     {"-s", "-i", "a.txt", "-f", "abc", "-r", "xyz", "-l", "run.log", "b.txt"},
     {true, "b.txt", "a.txt", "xyz", "abc", "run.log"}},
    {"DashOIsUnknown", {"-s", "-i", "a.txt", "-o", "b.txt", "-f", "abc"}, {true, "b.txt", "a.txt", "", "abc", ""}},
    {"SilentDropsWaitingOption", {"-i", "-s", "x.txt"}, {true, "x.txt", "", "", "", ""}},
    {"OptionReplacesWaitingOne", {"-i", "-f", "abc"}, {false, "", "", "", "abc", ""}},
    {"TrailingOptionGetsNothing", {"-f", "abc", "-f"}, {false, "", "", "", "abc", ""}},
    {"WholeNameCompared", {"-input", "a.txt"}, {false, "a.txt", "", "", "", ""}},
    {"UnknownFlagKeepsOptionWaiting", {"-f", "-x", "abc"}, {false, "", "", "", "abc", ""}},
    {"LoneDashKeepsOptionWaiting", {"-r", "-", "new"}, {false, "", "", "new", "", ""}},
    {"EmptyArgumentIsAValue", {"-f", "abc", "-f", ""}, {false, "", "", "", "", ""}},
    {"RegServerIgnored", {"-f", "-RegServer", "abc", "-regserver"}, {false, "", "", "", "abc", ""}},
    {"LastPlainParameterWins", {"a.txt", "b.txt"}, {false, "b.txt", "", "", "", ""}},
    {"RepeatedOptionLastWins", {"-l", "one.log", "-L", "two.log"}, {false, "", "", "", "", "two.log"}},
    {"MixedCaseFlags", {"-S", "-f", "x", "-R", "y"}, {true, "", "", "y", "x", ""}},
    {"HelpAndVersionWordsNeverFillAField",
     {"-s", "-i", "--help", "a.txt", "-h", "-?", "--version", "b.txt"},
     {true, "b.txt", "a.txt", "", "", ""}},
    {"NoArguments", {}, {false, "", "", "", "", ""}},
    {"ValuesKeepTheirBytes", {"-f", "a b\t\"c\"", "-r", "\xe9\xff"}, {false, "", "", "\xe9\xff", "a b\t\"c\"", ""}},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Arguments that mean one thing on Windows and another on POSIX systems.
struct SystemCase
{
    const char* name;
    std::vector<const char*> args;
    // Each case needs both records, but a build compares only the one for its own system; a
    // mistake in the other shows up only there.
    Record onWindows;
    Record onPosix;
};

class SystemArgument : public testing::TestWithParam<SystemCase>
{};

TEST_P(SystemArgument, MeansWhatThisSystemMakesOfIt)
{
    const SystemCase& c = GetParam();
    CStrindleCommandLineInfo info;
    Walk(c.args, info);
    // Both suites of system cases choose their record here, by a constant fixed when the test is
    // compiled.
    ExpectRecord(info, kSlashMarksFlag ? c.onWindows : c.onPosix);
}

// '/': a flag on Windows, the start of a path on POSIX systems.
const SystemCase kSlashCases[] = {
    {"UpperCase",
     {"/S", "/I", "a.txt", "b.txt"},
     {true, "b.txt", "a.txt", "", "", ""},
     {false, "b.txt", "", "", "", ""}},
    {"AbsolutePaths",
     {"-s", "-i", "/tmp/a.txt", "-l", "/tmp/run.log", "/tmp/b.txt"},
     {true, "", "", "", "", ""},
     {true, "/tmp/b.txt", "/tmp/a.txt", "", "", "/tmp/run.log"}},
    {"RegServer",
     {"-f", "/regserver", "abc"},
     {false, "", "", "", "abc", ""},
     {false, "abc", "", "", "/regserver", ""}},
    {"LoneSlash", {"-r", "/", "new"}, {false, "", "", "new", "", ""}, {false, "new", "", "/", "", ""}},
};

// In "LoneSlash", Windows takes "/" as an unknown flag, so -r goes on waiting and gets "new". On
// POSIX "/" is itself the value of -r, and "new" becomes the output name.
INSTANTIATE_TEST_SUITE_P(Slash, SystemArgument, testing::ValuesIn(kSlashCases),
                         [](const testing::TestParamInfo<SystemCase>& i) { return std::string(i.param.name); });

// "--": an unknown flag on Windows; on POSIX systems the end of the flags, after which every
// argument is a plain parameter.

const SystemCase kDashDashCases[] = {
    {"BeforeAValue",
     {"-s", "-f", "--", "-1", "out.txt"},
     {true, "", "", "", "out.txt", ""},
     {true, "out.txt", "", "", "-1", ""}},
    {"BeforeTheOutputName", {"-s", "--", "-out.txt"}, {true, "", "", "", "", ""}, {true, "-out.txt", "", "", "", ""}},
    {"FlagsAfterItAreNames", {"--", "-s", "-i", "/I"}, {true, "", "", "", "", ""}, {false, "/I", "", "", "", ""}},
    {"SecondOneIsAName", {"-r", "--", "--"}, {false, "", "", "", "", ""}, {false, "", "", "--", "", ""}},
    {"HelpWordAfterItIsAName", {"--", "--help"}, {false, "", "", "", "", ""}, {false, "--help", "", "", "", ""}},
};

// On POSIX the first "--" ends the flags but leaves a waiting option waiting: in "-r -- --" the
// second one becomes the value of -r. On Windows both are unknown flags and -r gets nothing.
INSTANTIATE_TEST_SUITE_P(DashDash, SystemArgument, testing::ValuesIn(kDashDashCases),
                         [](const testing::TestParamInfo<SystemCase>& i) { return std::string(i.param.name); });

// Which option flag the walk notes as having got no value; the same on every system, which then
// decides what a missing value means.
struct MissingCase
{
    const char* name;
    std::vector<const char*> args;
    // The flag as the note spells it, with its dash and in lower case even when typed as -F; empty
    // when no flag went without a value.
    const char* missing;
};

class ValueMissing : public testing::TestWithParam<MissingCase>
{};

TEST_P(ValueMissing, NotesTheFirstFlagThatGotNone)
{
    CStrindleCommandLineInfo info;
    Walk(GetParam().args, info);
    EXPECT_STREQ(info.m_strValueMissing, GetParam().missing);
}

// An empty argument counts as a value, so -r "" is not missing. In "-f -1 -r 0" the unknown -1
// leaves -f waiting, then -r replaces it: -f is noted and 0 goes to -r. In "-r -l -i" all three
// get nothing, but only -r is kept.
const MissingCase kMissingCases[] = {
    {"EveryValueGiven", {"-s", "-i", "a", "-f", "b", "-r", "", "-l", "c", "d"}, ""},
    {"ReplacedByAnotherFlag", {"-s", "-i", "a", "-f", "-r", "X", "out"}, "-f"},
    {"ReplacedByTheSameFlag", {"-F", "-f", "x"}, "-f"},
    {"DroppedBySilentSwitch", {"-i", "-s", "x.txt"}, "-i"},
    {"LeftWaitingAtTheEnd", {"-s", "-i", "a", "out", "-l"}, "-l"},
    {"OnlyTheFirstIsKept", {"-r", "-l", "-i"}, "-r"},
    {"UnknownFlagKeepsItWaiting", {"-f", "-x", "abc", "-RegServer"}, ""},
    {"UnknownFlagBeforeTheNextOption", {"-f", "-1", "-r", "0"}, "-f"},
    {"HelpWordGivesNoValue", {"-s", "-i", "--help"}, "-i"},
};

INSTANTIATE_TEST_SUITE_P(Table, ValueMissing, testing::ValuesIn(kMissingCases),
                         [](const testing::TestParamInfo<MissingCase>& i) { return std::string(i.param.name); });

// The pending option is one process-wide value: an option left waiting by one walk is still
// waiting when the next walk begins.
TEST(CommandLineState, PendingOptionOutlivesTheWalk)
{
    // This test calls ParseParam directly instead of through Walk, whose reset would wipe out the
    // very state being checked, so it must clear what earlier tests left.
    s_nPendingOption = 0;
    CStrindleCommandLineInfo first;
    // The flag is passed without its dash. Even the mark for the last argument does not clear the
    // waiting option.
    first.ParseParam("i", TRUE, TRUE);
    CStrindleCommandLineInfo second;
    second.ParseParam("a.txt", FALSE, TRUE);
    // The value reaches the second record's input field although only the first record saw the
    // flag; once used, the option no longer waits.
    EXPECT_STREQ(second.m_strInputFile, "a.txt");
    EXPECT_STREQ(second.m_strOutputFile, "");
    EXPECT_EQ(s_nPendingOption, 0);
}

// Only the last argument is marked last, and an unrecognised flag reaches the base with it.
TEST(CommandLineState, UnknownFlagReachesBaseWithLastMark)
{
    // Replaces ParseParam without calling the inherited one, so the calls are recorded as the walk
    // makes them and no option state changes.
    struct Spy : CStrindleCommandLineInfo
    {
        std::vector<std::pair<std::string, bool>> calls;
        void ParseParam(const char* p, BOOL bFlag, BOOL bLast) override
        {
            // A flag arrives without its first dash, which is put back here: "--c" comes in as
            // "-c" and is recorded as "--c".
            calls.emplace_back(std::string(bFlag ? "-" : "") + p, bLast != FALSE);
        }
    };
    std::vector<char*> argv{const_cast<char*>("x"), const_cast<char*>("-a"), const_cast<char*>("b"),
                            const_cast<char*>("--c")};
    // Four entries but three expected calls, because the first is the program name and is not
    // parsed.
    CWinApp::s_argc = 4;
    CWinApp::s_argv = argv.data();
    TestApp app;
    Spy spy;
    app.ParseCommandLine(spy);
    const std::vector<std::pair<std::string, bool>> want{{"-a", false}, {"b", false}, {"--c", true}};
    EXPECT_EQ(spy.calls, want);
}

}   // namespace
