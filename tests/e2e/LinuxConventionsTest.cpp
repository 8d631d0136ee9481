// What the native build does the Linux way: absolute paths, the standard streams and process
// substitution as files, help and version, a read failure's exit status, and the progress line on
// a terminal.
#include "Process.h"
#include "Runner.h"
#include "../support/LinuxUsage.h"
#include "../support/RunLog.h"
#include "version.h"   // the version line, made from the project's version
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Files = std::map<std::string, std::string>;

// Reads a descriptor to its end on a thread of its own.
class Reader
{
public:
    explicit Reader(int fd)
        : m_thread([this, fd] {
              char buf[4096];
              for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
                  m_text.append(buf, static_cast<size_t>(n));
              close(fd);
          })
    {
    }
    ~Reader()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    const std::string& Text()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_text;
    }

private:
    std::string m_text;
    std::thread m_thread;
};

TEST(LinuxPaths, AbsoluteInputOutputAndLog)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "old x old");
    const std::string in = dir / "in.txt", out = dir / "out.txt", log = dir / "run.log";
    const auto r = e2e::Run("/", {"-s", "-i", in, "-f", "old", "-r", "new", "-l", log, out},
                            {.captureStdout = true, .captureStderr = true});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_EQ(r.stderrText, "");
    const Files want = {{"in.txt", "old x old"},
                        {"out.txt", "new x new"},
                        {"run.log", RunLog(in, out, "new", "old", "Replace count =2")}};
    EXPECT_EQ(dir.Files(), want);
}

// The run's standard output is the output file; nothing else may reach it.
TEST(LinuxPaths, StandardInputToStandardOutputThroughPipes)
{
    std::signal(SIGPIPE, SIG_IGN);
    e2e::TempDir dir;
    int in[2], out[2], err[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    const pid_t pid =
        e2e::Start(dir.Path(), {"-s", "-i", "/dev/stdin", "-f", "ab", "-r", "X", "-l", "run.log", "/dev/stdout"},
                   {.stdinFd = in[0], .stdoutFd = out[1], .stderrFd = err[1]});
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Reader outReader(out[0]), errReader(err[0]);
    const std::string text = "abcab\nab";
    EXPECT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(in[1]);
    const auto r = e2e::Wait(pid, 60);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(outReader.Text(), "XcX\nX");
    EXPECT_EQ(errReader.Text(), "");
    EXPECT_EQ(e2e::ReadFile(dir / "run.log"), RunLog("/dev/stdin", "/dev/stdout", "X", "ab", "Replace count =3"));
}

TEST(LinuxPaths, ProcessSubstitutionAsInput)
{
    if (std::system("command -v bash >/dev/null") != 0)
        GTEST_SKIP() << "needs bash";
    e2e::TempDir dir;
    const std::string script = "cd '" + dir.Path() + "' && exec '" + e2e::TheProgram().path +
        "' -s -i <(printf 'a.b.c') -f . -r + -l run.log out.txt 2>err.txt";
    const int status = std::system(("bash -c \"" + script + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(e2e::ReadFile(dir / "out.txt"), "a+b+c");
    EXPECT_EQ(e2e::ReadFile(dir / "err.txt"), "");
    const std::string log = e2e::ReadFile(dir / "run.log");
    EXPECT_EQ(log.rfind("[LOG]\r\nInputFile=/dev/fd/", 0), 0u) << log;
    EXPECT_NE(log.find("\r\nReplace count =2\r\n"), std::string::npos) << log;
}

// The input opens but cannot be read: the first bytes of a process's own memory are never mapped.
TEST(LinuxFailures, ReadFailureEndsWithStatusThree)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "out.txt", "earlier");
    const auto r = e2e::Run(dir.Path(), {"-s", "-i", "/proc/self/mem", "-f", "a", "-r", "", "-l", "run.log", "out.txt"},
                            {.captureStderr = true});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(e2e::LinesMatch(e2e::Lines(r.stderrText), {"strindle: cannot read input '/proc/self/mem': *"}))
        << r.stderrText;
    const Files want = {
        {"out.txt", "earlier"},
        {"run.log", RunLog("/proc/self/mem", "out.txt", "", "a", "ERROR=Failed to read file [/proc/self/mem]")}};
    EXPECT_EQ(dir.Files(), want);
}

struct WordCase
{
    const char* name;
    std::vector<std::string> args;
    std::string stdoutText;   // the usage or the version
};

class HelpAndVersion : public testing::TestWithParam<WordCase>
{};

// The words are never a file name and never a warning; a silent run asked for help does nothing.
TEST_P(HelpAndVersion, PrintOnStandardOutputAndTouchNoFile)
{
    const WordCase& c = GetParam();
    e2e::TempDir dir;
    const Files before = {{"in.txt", "abc"}, {"out.txt", "earlier"}};
    for (const auto& [name, bytes] : before)
        e2e::WriteFile(dir / name, bytes);
    const auto r = e2e::Run(dir.Path(), c.args, {.captureStdout = true, .captureStderr = true});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdoutText, c.stdoutText);
    EXPECT_EQ(r.stderrText, "");
    EXPECT_EQ(dir.Files(), before);
}

// GNU's form: the name and the release, the copyright, the licence.
const std::string kVersion = "strindle " STR_RELEASE_VERSION "\n"
                             "Copyright (C) 2026 Strindle\n"
                             "License MIT: <https://opensource.org/licenses/MIT>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n";

const WordCase kWordCases[] = {
    {"ShortHelp", {"-h"}, kLinuxUsage},
    {"LongHelp", {"--help"}, kLinuxUsage},
    {"QuestionMark", {"-?"}, kLinuxUsage},
    {"HelpInASilentRun", {"-s", "-i", "in.txt", "-f", "b", "-l", "run.log", "--help", "out.txt"}, kLinuxUsage},
    {"HelpAsAValueThenAsked", {"-s", "-i", "--help", "--help"}, kLinuxUsage},
    {"HelpAbbreviated", {"--he"}, kLinuxUsage},
    {"HelpBeforeAnError", {"-s", "-i", "in.txt", "-f", "-r", "x", "out.txt", "-?", "-x"}, kLinuxUsage},
    {"Version", {"--version"}, kVersion},
    {"VersionInASilentRun", {"-s", "-i", "in.txt", "-l", "run.log", "out.txt", "--version"}, kVersion},
};

INSTANTIATE_TEST_SUITE_P(Words, HelpAndVersion, testing::ValuesIn(kWordCases),
                         [](const testing::TestParamInfo<WordCase>& i) { return std::string(i.param.name); });

class WordsToAFullDisk : public testing::TestWithParam<const char*>
{};

// Standard output that takes nothing (/dev/full): one line on standard error says so, and the
// status is EX_IOERR, not the 0 of a usage printed.
TEST_P(WordsToAFullDisk, EndWithStatus74)
{
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "needs /dev/full";
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    e2e::TempDir dir;
    const pid_t pid = e2e::Start(dir.Path(), {GetParam()}, {.stdoutFd = full, .stderrFd = err[1]});
    close(full);
    close(err[1]);
    Reader errReader(err[0]);
    const auto r = e2e::Wait(pid, 60);
    EXPECT_EQ(r.exitCode, 74);
    EXPECT_EQ(errReader.Text(), "strindle: cannot write standard output: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(Words, WordsToAFullDisk, testing::Values("--help", "--version"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param + 2); });

// An input of real data, and a run held at a read of it for longer than the progress
// line's quiet second, so that the line shows however fast the machine reads.
constexpr long long kInputSize = 32LL << 20;
constexpr auto kHold = std::chrono::milliseconds(1300);

struct ProgressRun
{
    e2e::RunResult result;
    std::string stderrText;
    double seconds = 0;
};

// Stops the traced run at its second read of the input (a large read, unlike the loader's: the
// first starts the progress line's clock), holds it there, and lets it go; false where the run
// cannot be traced.
bool HoldAtFirstRead(pid_t pid, bool& reaped)
{
    int status = 0;
    // A run that cannot be traced ends at once (and is reaped here); one that stopped is traced.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT) != 0 ||
        (info.si_code != CLD_TRAPPED && info.si_code != CLD_STOPPED))
        return false;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
        return false;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int pass = 0;
    int reads = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, pass) != 0)
            return false;
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
            reaped = true;   // it ran to its end without the read being seen (syscalls of an emulator)
            return false;
        }
        pass = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        __ptrace_syscall_info call{};
        if (pass == 0 && ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) > 0 &&
            call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_read && call.entry.args[2] >= 65536 &&
            ++reads == 2)
            break;
    }
    std::this_thread::sleep_for(kHold);
    return ptrace(PTRACE_DETACH, pid, nullptr, 0) == 0;
}

// Runs a replacement of the input into /dev/null with standard error on fd, on a terminal that
// takes escape sequences, held at its second read.
ProgressRun RunHeld(const e2e::TempDir& dir, int stderrFd, std::function<std::string()> readBack, bool hold = true)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = e2e::Start(dir.Path(), {"-s", "-i", "input", "-f", "x", "-r", "y", "/dev/null"},
                                 {.stderrFd = stderrFd, .traced = hold, .environment = {"TERM=xterm"}});
    close(stderrFd);
    bool reaped = false;
    const bool held = !hold || HoldAtFirstRead(pid, reaped);
    if (!held && !reaped)
        kill(pid, SIGKILL);   // stopped for a tracer that cannot go on
    ProgressRun run;
    if (!reaped)
        run.result = e2e::Wait(pid, 300);
    run.seconds = held ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : 0;
    run.stderrText = readBack();
    return run;
}

class Progress : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string line = "the quick brown fox jumps over the lazy dog\n";
        std::string text;
        while (text.size() < static_cast<size_t>(kInputSize))
            text += line;
        text.resize(static_cast<size_t>(kInputSize));
        e2e::WriteFile(m_dir / "input", text);
    }
    e2e::TempDir m_dir;
};

TEST_F(Progress, ShowsOnATerminalAndErasesItself)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    std::string text;
    std::thread drain([&] {
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
    });
    // The terminal reads until the run's end closes its last writer (read then fails with EIO).
    const ProgressRun run = RunHeld(m_dir, slave, [&] {
        drain.join();
        close(master);
        return text;
    });
    if (run.seconds == 0)
        GTEST_SKIP() << "the run cannot be traced here (ptrace not allowed, or an emulator), so it cannot be held";
    ASSERT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, 0);
    // One or more updates, each rewriting the line from its start, then the line erased.
    EXPECT_EQ(run.stderrText.rfind("\rstrindle: ", 0), 0u) << run.stderrText;
    EXPECT_NE(run.stderrText.find(" of 32.0 MiB ("), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("B/s\x1b[K"), std::string::npos) << run.stderrText;
    const std::string erase = "\r\x1b[K";
    ASSERT_GE(run.stderrText.size(), erase.size());
    EXPECT_EQ(run.stderrText.substr(run.stderrText.size() - erase.size()), erase);
    EXPECT_EQ(run.stderrText.find('\n'), std::string::npos) << "the progress line never ends a line";
}

TEST_F(Progress, AbsentWhenStandardErrorIsAPipe)
{
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    Reader reader(err[0]);
    const ProgressRun run = RunHeld(
        m_dir, err[1], [&] { return reader.Text(); }, false);
    ASSERT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.stderrText, "");
}

}   // namespace
