// Silent runs of the built program: files before, arguments, and every file afterwards, byte for byte.
#include "Runner.h"
#include "../support/LinuxUsage.h"
#include "../support/RunLog.h"
#include <algorithm>
#include <filesystem>
#include <optional>
#include <gtest/gtest.h>

namespace {

using Files = std::map<std::string, std::string>;

// What the native build adds: its exit status and its lines on standard error (glob patterns,
// see e2e::LinesMatch), and where '/' makes the arguments mean something else, the files afterwards.
struct OnLinux
{
    int status = 0;
    std::vector<std::string> stderrLines = {};
    std::optional<Files> after = {};
    bool usage = false;   // the usage asked for, on standard output
};

struct Case
{
    const char* name;
    Files before;
    std::vector<std::string> args;
    Files after;   // every file in the directory afterwards
    OnLinux onLinux = {};
    std::vector<std::string> folders = {};
};

class SilentRun : public testing::TestWithParam<Case>
{};

// On Windows every run ends with status 0 and says nothing; on Linux the status is the run's result
// and each failure is one line on standard error (a usage error two: what is wrong, and where to
// read more). Only the usage asked for is written to standard output.
TEST_P(SilentRun, LeavesExactlyTheseFiles)
{
    const Case& c = GetParam();
    e2e::TempDir dir;
    for (const auto& f : c.folders)
        std::filesystem::create_directories(dir / f);
    for (const auto& [name, bytes] : c.before)
        e2e::WriteFile(dir / name, bytes);
    const bool native = e2e::IsNative();
    const e2e::RunResult r = e2e::Run(dir.Path(), c.args, {.captureStdout = native, .captureStderr = native});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(dir.Files(), native && c.onLinux.after ? *c.onLinux.after : c.after);
    if (!native) {
        EXPECT_EQ(r.exitCode, 0);
        return;
    }
    EXPECT_EQ(r.exitCode, c.onLinux.status);
    EXPECT_TRUE(e2e::LinesMatch(e2e::Lines(r.stderrText), c.onLinux.stderrLines)) << "standard error:\n"
                                                                                  << r.stderrText;
    EXPECT_EQ(r.stdoutText, c.onLinux.usage ? kLinuxUsage : "");
}

const std::string kIn = "old x old\r\ny old";
// The second line of every usage error on Linux.
const std::string kTryHelp = "Try 'strindle --help' for more information.";
const std::string kRunLog = RunLog("in.txt", "out.txt", "new", "old", "Replace count =3");

const Case kCases[] = {
    {"ReplacesAndLogs",
     {{"in.txt", kIn}},
     {"-s", "-i", "in.txt", "-f", "old", "-r", "new", "-l", "run.log", "out.txt"},
     {{"in.txt", kIn}, {"out.txt", "new x new\r\ny new"}, {"run.log", kRunLog}}},
    {"SlashFlagsAnyCase",
     {{"in.txt", kIn}},
     {"/S", "/I", "in.txt", "/F", "old", "/r", "new", "out.txt"},
     {{"in.txt", kIn}, {"out.txt", "new x new\r\ny new"}},
     // On Linux each of them is a path: a second output name, and no file touched.
     {64, {"strindle: extra operand '/I': OUTPUT is the only name without a flag", kTryHelp}, Files{{"in.txt", kIn}}}},
    {"OverwritesEarlierOutput",
     {{"in.txt", kIn}, {"out.txt", "earlier, and longer than the new content"}},
     {"-s", "-i", "in.txt", "-f", "old", "-r", "new", "out.txt"},
     {{"in.txt", kIn}, {"out.txt", "new x new\r\ny new"}}},
    {"MissingInputWithLog",
     {},
     {"-s", "-i", "missing.txt", "-f", "a", "-r", "b", "-l", "run.log", "out.txt"},
     {{"run.log", RunLog("missing.txt", "out.txt", "b", "a", "ERROR=Failed to open file [missing.txt]")}},
     {1, {"strindle: cannot open input 'missing.txt': *"}}},
    {"MissingInputLeavesNoTrace",
     {},
     {"-s", "-i", "missing.txt", "-f", "a", "-r", "b", "out.txt"},
     {},
     {1, {"strindle: cannot open input 'missing.txt': No such file or directory"}}},
    {"MissingInputKeepsEarlierOutput",
     {{"out.txt", "keep"}},
     {"-s", "-i", "missing.txt", "-f", "", "-r", "", "out.txt"},
     {{"out.txt", "keep"}},
     {1, {"strindle: cannot open input 'missing.txt': *"}}},
    {"InputIsFolder",
     {},
     {"-s", "-i", "sub", "-f", "", "-r", "", "-l", "run.log", "out.txt"},
     {{"run.log", RunLog("sub", "out.txt", "", "", "ERROR=Failed to open file [sub]")}},
     {1, {"strindle: cannot open input 'sub': Is a directory"}},
     {"sub"}},
    {"LogCannotBeCreated",
     {{"in.txt", "abc"}},
     {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "-l", "nodir/run.log", "out.txt"},
     {{"in.txt", "abc"}, {"out.txt", "aBc"}},
     {0, {"strindle: cannot create log 'nodir/run.log': No such file or directory; going on without it"}}},
    // On Linux a flag's value is the next argument, whatever it is: "--" is the replacement.
    {"DashValueIsAFlag",
     {{"f.txt", "aXbXc"}},
     {"-s", "-i", "f.txt", "-f", "X", "-r", "--", "-l", "run.log", "f.txt"},
     {{"f.txt", "abc"}, {"run.log", RunLog("f.txt", "f.txt", "", "X", "Replace count =2")}},
     {0, {}, Files{{"f.txt", "a--b--c"}, {"run.log", RunLog("f.txt", "f.txt", "--", "X", "Replace count =2")}}}},
    // The way a value starting with '-' once went on Linux: now -f finds "--", and -1 is an unknown option.
    {"DashDashBeforeAValue",
     {{"in.txt", "a-1b-1"}},
     {"-s", "-i", "in.txt", "-r", "0", "-l", "run.log", "-f", "--", "-1", "out.txt"},
     {{"in.txt", "a-1b-1"}},
     {64, {"strindle: unknown option '-1'", kTryHelp}, Files{{"in.txt", "a-1b-1"}}}},
    {"DashDashBeforeTheOutputName",
     {{"in.txt", "a-1b-1"}},
     {"-s", "-i", "in.txt", "-f", "1", "-r", "2", "--", "-out.txt"},
     {{"in.txt", "a-1b-1"}},
     {0, {}, Files{{"in.txt", "a-1b-1"}, {"-out.txt", "a-2b-2"}}}},
    {"HelpWordAfterDashDashIsAName",
     {{"in.txt", "a-1b-1"}},
     {"-s", "-i", "in.txt", "-f", "1", "-r", "", "--", "--help"},
     {{"in.txt", "a-1b-1"}},
     {0, {}, Files{{"in.txt", "a-1b-1"}, {"--help", "a-b-"}}}},
    // A value that starts with '-': on Windows a flag, so the option keeps its empty value and the run
    // goes on; on Linux the value.
    {"DashValueWithoutDashDash",
     {{"in.txt", "a-1b-1"}, {"run.log", "earlier log"}},
     {"-s", "-i", "in.txt", "-f", "-1", "-r", "0", "-l", "run.log", "out.txt"},
     {{"in.txt", "a-1b-1"},
      {"out.txt", "a-1b-1"},
      {"run.log", RunLog("in.txt", "out.txt", "0", "", "Replace count =0")}},
     {0,
      {},
      Files{{"in.txt", "a-1b-1"},
            {"out.txt", "a0b0"},
            {"run.log", RunLog("in.txt", "out.txt", "0", "-1", "Replace count =2")}}}},
    // On Linux -f takes "-r" as its value, and then there are two output names.
    {"FlagReplacedWhileItWaits",
     {{"d.txt", "aXb"}},
     {"-s", "-i", "d.txt", "-f", "-r", "X", "out.txt"},
     {{"d.txt", "aXb"}, {"out.txt", "aXb"}},
     {64,
      {"strindle: extra operand 'out.txt': OUTPUT is the only name without a flag", kTryHelp},
      Files{{"d.txt", "aXb"}}}},
    // On Linux -r takes "-s" as its value, and there is no -s.
    {"FlagDroppedBySilentSwitch",
     {{"in.txt", "abc"}},
     {"-i", "in.txt", "-f", "b", "-r", "-s", "-l", "run.log", "out.txt"},
     {{"in.txt", "abc"}, {"out.txt", "ac"}, {"run.log", RunLog("in.txt", "out.txt", "", "b", "Replace count =1")}},
     {64, {"strindle: nothing to do: -s replaces, -n (a dry run) only counts", kTryHelp}, Files{{"in.txt", "abc"}}}},
    {"FlagLeftWaitingAtTheEnd",
     {{"in.txt", "abc"}, {"run.log", "earlier log"}},
     {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "out.txt", "-l"},
     {{"in.txt", "abc"}, {"out.txt", "aBc"}, {"run.log", "earlier log"}},
     {64, {"strindle: option -l needs a value", kTryHelp}, Files{{"in.txt", "abc"}, {"run.log", "earlier log"}}}},
    // On Linux an unknown option, which stops the run.
    {"RegServerSaysNothing",
     {{"in.txt", "abc"}},
     {"-s", "-i", "in.txt", "-f", "b", "-RegServer", "-r", "B", "out.txt"},
     {{"in.txt", "abc"}, {"out.txt", "aBc"}},
     {64, {"strindle: unknown option '-R'", kTryHelp}, Files{{"in.txt", "abc"}}}},
    {"SameFileRewrittenInPlaceForReal",
     {{"f.txt", "aXbXc"}},
     {"-s", "-i", "f.txt", "-f", "X", "-r", "yy", "f.txt"},
     {{"f.txt", "ayybyyc"}}},
    // A log that is the input or the output would destroy it: refused before anything is created
    // or truncated, however the name is spelled.
    {"LogNamingTheOutput",
     {{"in.txt", "abc"}, {"out.txt", "earlier"}},
     {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "-l", "out.txt", "out.txt"},
     {{"in.txt", "abc"}, {"out.txt", "earlier"}},
     {2, {"strindle: refusing a log that is the output file 'out.txt': output unchanged"}}},
    {"LogNamingTheOutputByAnotherName",
     {{"in.txt", "abc"}, {"out.txt", "earlier"}},
     {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "-l", "sub/../out.txt", "./out.txt"},
     {{"in.txt", "abc"}, {"out.txt", "earlier"}},
     {2, {"strindle: refusing a log that is the output file 'sub/../out.txt': output unchanged"}},
     {"sub"}},
    {"LogNamingAMissingOutput",
     {{"in.txt", "abc"}},
     {"-s", "-i", "in.txt", "-f", "b", "-r", "", "-l", "new.txt", "./new.txt"},
     {{"in.txt", "abc"}},
     {2, {"strindle: refusing a log that is the output file 'new.txt': output unchanged"}}},
    {"LogNamingTheInput",
     {{"app.ini", "old=1"}},
     {"-s", "-i", "app.ini", "-f", "old", "-r", "new", "-l", "app.ini", "app.out"},
     {{"app.ini", "old=1"}},
     {1, {"strindle: refusing a log that is the input file 'app.ini': input unchanged"}}},
    {"LogNamingTheInputInPlace",
     {{"app.ini", "old=1"}},
     {"-s", "-i", "app.ini", "-f", "old", "-r", "new", "-l", "./app.ini", "app.ini"},
     {{"app.ini", "old=1"}},
     {1, {"strindle: refusing a log that is the input file './app.ini': input unchanged"}}},
    // A missing input is missing, even when the log is about to be created under its name.
    {"LogNamingAMissingInput",
     {},
     {"-s", "-i", "new.log", "-f", "old", "-r", "new", "-l", "new.log", "out.txt"},
     {{"new.log", RunLog("new.log", "out.txt", "new", "old", "ERROR=Failed to open file [new.log]")}},
     {1, {"strindle: cannot open input 'new.log': No such file or directory"}}},
    // The temporary file's name does not grow with the output's.
    {"LongOutputName",
     {{"in.txt", "abc"}},
     {"-s", "-i", "in.txt", "-f", "b", "-r", "B", std::string(250, 'n')},
     {{"in.txt", "abc"}, {std::string(250, 'n'), "aBc"}}},
    {"OutputFolderMissing",
     {{"in.txt", "abc"}},
     {"-s", "-i", "in.txt", "-f", "b", "-r", "", "-l", "run.log", "nodir/out.txt"},
     {{"in.txt", "abc"},
      {"run.log", RunLog("in.txt", "nodir/out.txt", "", "b", "ERROR=Failed to open file [nodir/out.txt]")}},
     {2, {"strindle: cannot open output 'nodir/out.txt': No such file or directory; output unchanged"}}},
    {"OutputIsFolder",
     {{"in.txt", "abc"}},
     {"-s", "-i", "in.txt", "-f", "b", "-r", "", "-l", "run.log", "sub"},
     {{"in.txt", "abc"}, {"run.log", RunLog("in.txt", "sub", "", "b", "ERROR=Failed to open file [sub]")}},
     {2, {"strindle: cannot write output 'sub': Is a directory"}},
     {"sub"}},
    // The engine's own cases are in the unit table; an empty input file is also a file of no
    // bytes to open, read and stage, and it still makes an output.
    {"EmptyInput",
     {{"in.txt", ""}},
     {"-s", "-i", "in.txt", "-f", "a", "-r", "", "-l", "run.log", "out.txt"},
     {{"in.txt", ""}, {"out.txt", ""}, {"run.log", RunLog("in.txt", "out.txt", "", "a", "Replace count =0")}}},
    {"NoSilentSwitchTouchesNothing",
     {{"in.txt", "abc"}, {"run.log", "earlier log"}},
     {"-i", "in.txt", "-f", "b", "-l", "run.log", "out.txt"},
     {{"in.txt", "abc"}, {"run.log", "earlier log"}},
     {64, {"strindle: nothing to do: -s replaces, -n (a dry run) only counts", kTryHelp}}},
    {"NoArguments",
     {{"in.txt", "abc"}},
     {},
     {{"in.txt", "abc"}},
     {64, {"strindle: nothing to do: -s replaces, -n (a dry run) only counts", kTryHelp}}},
    // On Windows an unknown flag, and the usage dialog.
    {"LongHelpWord", {{"in.txt", "abc"}}, {"--help"}, {{"in.txt", "abc"}}, {0, {}, {}, true}},
    {"SilentWithoutOutput",
     {{"in.txt", "abc"}},
     {"-s", "-i", "in.txt", "-f", "b", "-l", "run.log"},
     {{"in.txt", "abc"}},
     {64, {"strindle: -s needs an output file name", kTryHelp}}},
    {"SilentWithoutInput",
     {{"in.txt", "abc"}},
     {"-s", "-f", "b", "-l", "run.log", "out.txt"},
     {{"in.txt", "abc"}},
     {64, {"strindle: -s needs an input file (-i NAME)", kTryHelp}}},
    {"SilentAlone",
     {},
     {"-s"},
     {},
     {64, {"strindle: -s needs an input file (-i NAME) and an output file name", kTryHelp}}},
    // A mistyped -r: on Windows the flag is ignored and its value becomes the output name until a
    // later one replaces it; the replacement stays empty, so every match is deleted. On Linux an
    // unknown option, which stops the run.
    {"MistypedFlag",
     {{"in.txt", "a.b.c"}},
     {"-s", "-i", "in.txt", "-f", ".", "-t", "root", "-l", "run.log", "out.txt"},
     {{"in.txt", "a.b.c"}, {"out.txt", "abc"}, {"run.log", RunLog("in.txt", "out.txt", "", ".", "Replace count =2")}},
     {64, {"strindle: unknown option '-t'", kTryHelp}, Files{{"in.txt", "a.b.c"}}}},
    {"ValuesWithBlanksAndQuotes",
     {{"in file.txt", "say \"hi\" there"}},
     {"-s", "-i", "in file.txt", "-f", "\"hi\"", "-r", "hello world", "-l", "run.log", "out.txt"},
     {{"in file.txt", "say \"hi\" there"},
      {"out.txt", "say hello world there"},
      {"run.log", RunLog("in file.txt", "out.txt", "hello world", "\"hi\"", "Replace count =1")}}},
};

INSTANTIATE_TEST_SUITE_P(Table, SilentRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}   // namespace
