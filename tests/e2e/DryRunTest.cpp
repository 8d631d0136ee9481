// The native build's dry run (-n) and its standard streams as '-': a dry run prints the count and
// touches no file; '-' reads standard input and writes standard output.
#include "Process.h"
#include "Runner.h"
#include "../support/RunLog.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Files = std::map<std::string, std::string>;

struct Case
{
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string stdoutText;
    std::vector<std::string> stderrLines = {};
};

class DryRun : public testing::TestWithParam<Case>
{};

// Every file stays as it was: no output, no temporary file, no log, whatever the status.
TEST_P(DryRun, PrintsTheCountAndTouchesNoFile)
{
    const Case& c = GetParam();
    e2e::TempDir dir;
    const Files before = {{"in.txt", "old x old\r\ny old"}, {"out.txt", "earlier"}, {"run.log", "earlier log"}};
    for (const auto& [name, bytes] : before)
        e2e::WriteFile(dir / name, bytes);
    const e2e::RunResult r = e2e::Run(dir.Path(), c.args, {.captureStdout = true, .captureStderr = true});
    EXPECT_EQ(r.exitCode, c.status);
    EXPECT_EQ(r.stdoutText, c.stdoutText);
    EXPECT_TRUE(e2e::LinesMatch(e2e::Lines(r.stderrText), c.stderrLines)) << r.stderrText;
    EXPECT_EQ(dir.Files(), before);
}

const Case kCases[] = {
    {"Counts", {"-n", "-i", "in.txt", "-f", "old"}, 0, "3\n"},
    {"LongName", {"--dry-run", "--input=in.txt", "--find=x"}, 0, "1\n"},
    {"NothingFound", {"-n", "-i", "in.txt", "-f", "new"}, 0, "0\n"},
    {"EmptyFind", {"-n", "-i", "in.txt", "-f", ""}, 0, "0\n"},
    {"OutputAndReplacementIgnored", {"-n", "-i", "in.txt", "-f", "old", "-r", "new", "out.txt"}, 0, "3\n"},
    // Whether the output could be written is not asked.
    {"OutputThatCouldNotBeWritten", {"-n", "-i", "in.txt", "-f", "old", "nodir/out.txt"}, 0, "3\n"},
    {"InputMissing",
     {"-n", "-i", "missing.txt", "-f", "old"},
     1,
     "",
     {"strindle: cannot open input 'missing.txt': No such file or directory"}},
    {"InputIsADirectory", {"-n", "-i", ".", "-f", "old"}, 1, "", {"strindle: cannot open input '.': Is a directory"}},
    {"InputUnreadable",
     {"-n", "-i", "/proc/self/mem", "-f", "old"},
     3,
     "",
     {"strindle: cannot read input '/proc/self/mem': *"}},
};

INSTANTIATE_TEST_SUITE_P(Table, DryRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Runs args in dir with standard input read from the file stdinName there and standard output
// written to the file stdoutName in capture; returns the status.
int RunWithStreams(const e2e::TempDir& dir, const std::vector<std::string>& args, const std::string& stdinName,
                   const std::string& stdoutPath)
{
    const int in = open((dir / stdinName).c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(in, 0);
    EXPECT_GE(out, 0);
    const pid_t pid = e2e::Start(dir.Path(), args, {.stdinFd = in, .stdoutFd = out});
    close(in);
    close(out);
    return e2e::Wait(pid, 60).exitCode;
}

struct StreamCase
{
    const char* name;
    std::vector<std::string> args;
    std::string stdoutText;
    Files after;   // besides in.txt and find.txt, which stay
};

class DashStream : public testing::TestWithParam<StreamCase>
{};

TEST_P(DashStream, IsTheStandardStream)
{
    const StreamCase& c = GetParam();
    e2e::TempDir dir, capture;
    e2e::WriteFile(dir / "in.txt", "a-1b-1");
    e2e::WriteFile(dir / "find.txt", "-1");
    EXPECT_EQ(RunWithStreams(dir, c.args, "in.txt", capture / "stdout"), 0);
    EXPECT_EQ(e2e::ReadFile(capture / "stdout"), c.stdoutText);
    Files want = {{"in.txt", "a-1b-1"}, {"find.txt", "-1"}};
    want.insert(c.after.begin(), c.after.end());
    EXPECT_EQ(dir.Files(), want);
}

const StreamCase kStreamCases[] = {
    {"InputAndOutput", {"-s", "-i", "-", "-f", "-1", "-r", "-2", "-"}, "a-2b-2", {}},
    {"OutputAfterDashDash", {"-s", "-i", "in.txt", "-f", "1", "-r", "2", "--", "-"}, "a-2b-2", {}},
    {"InputWithLog",
     {"-s", "-i", "-", "-f", "-1", "-r", "", "-l", "run.log", "out.txt"},
     "",
     {{"out.txt", "ab"}, {"run.log", RunLog("/dev/stdin", "out.txt", "", "-1", "Replace count =2")}}},
    {"FindFile", {"-s", "-i", "find.txt", "--find-file", "-", "-r", "X", "out.txt"}, "", {{"out.txt", "-1"}}},
    {"DryRun", {"-n", "-i", "-", "-f", "-1"}, "2\n", {}},
    {"FileNamedDash", {"-s", "-i", "in.txt", "-f", "a", "-r", "A", "./-"}, "", {{"-", "A-1b-1"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, DashStream, testing::ValuesIn(kStreamCases),
                         [](const testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

// The count cannot be written: one line says so, and the status is EX_IOERR.
TEST(DryRunCount, ToAFullDiskIsStatus74)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "old");
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "needs /dev/full";
    const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t pid = e2e::Start(dir.Path(), {"-n", "-i", "in.txt", "-f", "old"}, {.stdoutFd = full, .stderrFd = err});
    close(full);
    close(err);
    EXPECT_EQ(e2e::Wait(pid, 60).exitCode, 74);
    EXPECT_EQ(e2e::ReadFile(dir / "err.txt"), "strindle: cannot write standard output: No space left on device\n");
}

}   // namespace
