// The built program writing into a bind-mounted output, whose name cannot take a new file, stopped
// at its first write into that output: a handled signal waits until the new content is on disk,
// SIGKILL leaves the old content in the backup, and a later run refuses the output.
#include "Process.h"
#include "Runner.h"
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Whole lines only, so the result may run past size: 8 MiB of the 44-byte fox line gives 190651
// lines, 8388644 bytes. The line must not be empty, or the loop never ends.
std::string Lines(size_t size, const char* line)
{
    std::string s;
    while (s.size() < size)
        s += line;
    return s;
}

// A file bind-mounted over out.txt, as containers mount /etc/hosts; unmounted again.
class BindMounted
{
public:
    BindMounted(const std::string& file, const std::string& over)
    {
        m_ok = mount(file.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (m_ok)
            m_over = over;
    }
    ~BindMounted()
    {
        // In the test this object is declared after the TempDir, so the mount goes before the
        // directory object is destroyed. MNT_DETACH lets the unmount succeed even while something
        // still has the file open.
        if (m_ok)
            umount2(m_over.c_str(), MNT_DETACH);
    }
    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
    std::string m_over;
};

// Lets the traced run go on until it enters a write into the file `target`; FALSE where it ended
// before that.
bool HoldAtFirstWriteInto(pid_t pid, const struct stat& target)
{
    int status = 0;
    // The run must already be stopped here. TRACESYSGOOD adds 0x80 to the signal of a system call
    // stop, which tells it from a real SIGTRAP; EXITKILL ends the run if the test dies first.
    if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
        return false;
    int pass = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, pass) != 0 || waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
            return false;
        pass = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // Some other signal stopped the run: it is handed over at the next resume, or it would
            // be lost. Clearing pass after each resume keeps it from being delivered twice.
            pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0)
            return false;
        // A call stops the run on entry and again on exit. Only the entry stop comes before any
        // byte of this write has reached the file.
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_write)
            continue;
        // The descriptor number belongs to the traced process, so it is resolved through that
        // process's own /proc entry. Device and inode are compared because a bind mount shares
        // them with its source, whatever path was opened.
        const std::string fd = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(info.entry.args[0]);
        struct stat st
        {};
        if (stat(fd.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
    }
}

class WriteIntoKilled : public testing::TestWithParam<int>
{};

TEST_P(WriteIntoKilled, AtTheFirstWriteLosesNothing)
{
    const int sig = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "a bind mount needs root";
    e2e::TempDir dir;
    const std::string input = Lines(8 * 1024 * 1024, "the quick brown fox jumps over the lazy dog\n");
    const std::string old = Lines(4 * 1024 * 1024, "127.0.0.1 localhost\n");
    e2e::WriteFile(dir / "in.txt", input);
    fs::create_directories(dir / "host");
    e2e::WriteFile(dir / "host/hosts", old);
    e2e::WriteFile(dir / "out.txt", "");
    BindMounted bound(dir / "host/hosts", dir / "out.txt");
    if (!bound.Ok())
        GTEST_SKIP() << "cannot bind-mount a file here";
    struct stat target
    {};
    ASSERT_EQ(stat((dir / "host/hosts").c_str(), &target), 0);

    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const std::vector<std::string> args{"-s", "-i", "in.txt", "-f", "o", "-r", "0", "out.txt"};
    const pid_t pid = e2e::Start(dir.Path(), args, {.stderrFd = err[1], .traced = true});
    // With this end left open, the read loop below would never see the end of the pipe.
    close(err[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFSTOPPED(status)) {
        close(err[0]);
        GTEST_SKIP() << "the run cannot be traced here (ptrace not allowed)";
    }
    ASSERT_TRUE(HoldAtFirstWriteInto(pid, target)) << "the run never wrote into the output";
    // The run is held at the entry of its write, so a signal it handles stays pending until the
    // detach lets it go on. SIGKILL acts at once, which is why a failed detach is accepted for it
    // alone.
    ASSERT_EQ(kill(pid, sig), 0);
    ASSERT_TRUE(ptrace(PTRACE_DETACH, pid, nullptr, 0) == 0 || sig == SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<size_t>(n));
    close(err[0]);
    // Even a handled signal must end the run as that signal, not as an ordinary exit code.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_NE(said.find("strindle: the old content of output 'out.txt' is kept in 'out.txt.strindle-backup' until "
                        "the write is done\n"),
              std::string::npos)
        << said;

    std::string want = input;
    for (char& c : want)
        if (c == 'o')
            c = '0';
    if (sig != SIGKILL) {
        EXPECT_NE(said.find("strindle: signal received; finishing the write into the output first\n"),
                  std::string::npos)
            << said;
        // Reading the mount's source shows that the content went through the mount.
        EXPECT_TRUE(e2e::ReadFile(dir / "host/hosts") == want) << "the output was not completed";
        EXPECT_FALSE(fs::exists(dir / "out.txt.strindle-backup"));
        return;
    }
    // Killed: the old content is in the backup, whole; a later run refuses the output.
    ASSERT_TRUE(fs::exists(dir / "out.txt.strindle-backup")) << "no backup after SIGKILL";
    EXPECT_TRUE(e2e::ReadFile(dir / "out.txt.strindle-backup") == old) << "the backup is not the old content";
    // Whatever the kill left, whole or not, is the reference for the later run.
    const std::string cut = e2e::ReadFile(dir / "host/hosts");
    const auto again = e2e::Run(dir.Path(), args, {.captureStderr = true});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.stderrText.find("found 'out.txt.strindle-backup'"), std::string::npos) << again.stderrText;
    EXPECT_TRUE(e2e::ReadFile(dir / "host/hosts") == cut) << "the later run touched the output";
    // Recovery as the README gives it keeps the mount.
    ASSERT_EQ(std::system(("cat '" + dir / "out.txt.strindle-backup" + "' > '" + dir / "out.txt" + "'").c_str()), 0);
    EXPECT_TRUE(e2e::ReadFile(dir / "host/hosts") == old);
}

// The abbreviation, such as TERM for SIGTERM, becomes the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(Signals, WriteIntoKilled, testing::Values(SIGTERM, SIGINT, SIGHUP, SIGKILL),
                         [](const testing::TestParamInfo<int>& i) { return std::string(sigabbrev_np(i.param)); });

}   // namespace
