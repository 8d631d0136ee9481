// The edges of replacing the output on POSIX: what a plain create-or-truncate open would refuse is
// refused with nothing changed, what it would allow is done, and an interrupted run leaves the
// original and nothing else. Some cases run as another user, which needs root.
#include "Process.h"
#include "Runner.h"
#include "../support/RunLog.h"
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

constexpr int kNobody = 65534;

struct Case
{
    const char* name;
    Files before;
    // Adjusts owners, modes and links once the files are written (paths relative to the directory).
    std::function<void(const e2e::TempDir&)> setup;
    std::vector<std::string> args;
    Files after;              // every file afterwards (links as "-> target"), the log included
    bool asNobody = false;    // the run drops root for the unprivileged user
    bool needsRoot = false;   // the setup itself needs root
    // The output (the last argument) is written into, not replaced: it stays the same file with
    // the same owner and mode, and the backup of its old content that the run names is gone.
    bool writtenInto = false;
};

void Chmod(const std::string& path, mode_t mode)
{
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void Chown(const std::string& path, int uid, bool link = false)
{
    ASSERT_EQ(link ? lchown(path.c_str(), uid, uid) : chown(path.c_str(), uid, uid), 0) << path;
}

std::vector<std::string> Args(const std::string& out, const std::string& log = "logs/run.log")
{
    return {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "-l", log, out};
}

std::string Log(const std::string& out, const std::string& last)
{
    return RunLog("in.txt", out, "B", "b", last);
}

std::string OpenFailed(const std::string& name)
{
    return "ERROR=Failed to open file [" + name + "]";
}

const std::string kDone = "Replace count =1";

// A directory every user may enter, with a log directory every user may write.
void Shared(const e2e::TempDir& dir)
{
    Chmod(dir.Path(), 0755);
    fs::create_directories(dir / "logs");
    Chmod(dir / "logs", 0777);
}

const Case kCases[] = {
    // The caller may not write the output: refused, whoever owns the directory.
    {"ReadOnlyOutput",
     {{"in.txt", "abc"}, {"ro.txt", "keep"}},
     [](const e2e::TempDir& d) {
         Shared(d);
         Chmod(d.Path(), 0777);
         Chown(d / "ro.txt", kNobody);
         Chmod(d / "ro.txt", 0444);
     },
     Args("ro.txt"),
     {{"in.txt", "abc"}, {"ro.txt", "keep"}, {"logs/run.log", Log("ro.txt", OpenFailed("ro.txt"))}},
     true},
    {"ReadOnlyOutputInPlace",
     {{"in.txt", "abc"}},
     [](const e2e::TempDir& d) {
         Shared(d);
         Chmod(d.Path(), 0777);
         Chown(d / "in.txt", kNobody);
         Chmod(d / "in.txt", 0444);
     },
     Args("in.txt"),
     {{"in.txt", "abc"}, {"logs/run.log", Log("in.txt", OpenFailed("in.txt"))}},
     true},
    // Root may write a read-only file, as a plain open lets it.
    {"ReadOnlyOutputAsRoot",
     {{"in.txt", "abc"}, {"ro.txt", "old"}},
     [](const e2e::TempDir& d) { Chmod(d / "ro.txt", 0444); },
     Args("ro.txt"),
     {{"in.txt", "abc"}, {"ro.txt", "aBc"}, {"logs/run.log", Log("ro.txt", kDone)}},
     false,
     true},
    // A writable output in a directory that takes no new file: its new content and the backup of
    // its old one are kept in /var/tmp, and the content is written into it. The input, which is
    // never rewritten without a temporary file beside it, is refused.
    {"WritableOutputInLockedFolder",
     {{"in.txt", "abc"}, {"out.txt", "old"}},
     [](const e2e::TempDir& d) {
         Shared(d);
         Chown(d / "out.txt", kNobody);
         Chmod(d / "out.txt", 0640);
     },
     Args("out.txt"),
     {{"in.txt", "abc"}, {"out.txt", "aBc"}, {"logs/run.log", Log("out.txt", kDone)}},
     true,
     false,
     true},
    {"WritableInputInLockedFolderInPlace",
     {{"in.txt", "abc"}},
     [](const e2e::TempDir& d) {
         Shared(d);
         Chown(d / "in.txt", kNobody);
     },
     Args("in.txt"),
     {{"in.txt", "abc"}, {"logs/run.log", Log("in.txt", OpenFailed("in.txt"))}},
     true},
    // Another user's writable file in a sticky directory: the rename is refused, the plain open is not.
    {"OthersWritableFileInStickyFolder",
     {{"in.txt", "abc"}, {"out.txt", "old"}},
     [](const e2e::TempDir& d) {
         Shared(d);
         Chmod(d.Path(), 01777);
         Chmod(d / "out.txt", 0666);
     },
     Args("out.txt"),
     {{"in.txt", "abc"}, {"out.txt", "aBc"}, {"logs/run.log", Log("out.txt", kDone)}},
     true},
    // Links that a plain open would not follow.
    {"LinkToItself",
     {{"in.txt", "abc"}},
     [](const e2e::TempDir& d) { fs::create_symlink("loop.txt", d / "loop.txt"); },
     Args("loop.txt"),
     {{"in.txt", "abc"}, {"loop.txt", "-> loop.txt"}, {"logs/run.log", Log("loop.txt", OpenFailed("loop.txt"))}}},
    {"LinkCycle",
     {{"in.txt", "abc"}},
     [](const e2e::TempDir& d) {
         fs::create_symlink("b.txt", d / "a.txt");
         fs::create_symlink("a.txt", d / "b.txt");
     },
     Args("a.txt"),
     {{"in.txt", "abc"},
      {"a.txt", "-> b.txt"},
      {"b.txt", "-> a.txt"},
      {"logs/run.log", Log("a.txt", OpenFailed("a.txt"))}}},
    {"OthersLinkInStickyFolder",
     {{"in.txt", "abc"}, {"secret.txt", "root only"}},
     [](const e2e::TempDir& d) {
         Chmod(d / "secret.txt", 0600);
         fs::create_directories(d / "tmp");
         Chmod(d / "tmp", 01777);
         fs::create_symlink("../secret.txt", d / "tmp/out.txt");
         Chown(d / "tmp/out.txt", kNobody, true);
     },
     Args("tmp/out.txt"),
     {{"in.txt", "abc"},
      {"secret.txt", "root only"},
      {"tmp/out.txt", "-> ../secret.txt"},
      {"logs/run.log", Log("tmp/out.txt", OpenFailed("tmp/out.txt"))}},
     false,
     true},
    {"OwnLinkInStickyFolder",
     {{"in.txt", "abc"}, {"mine.txt", "old"}},
     [](const e2e::TempDir& d) {
         fs::create_directories(d / "tmp");
         Chmod(d / "tmp", 01777);
         fs::create_symlink("../mine.txt", d / "tmp/out.txt");
     },
     Args("tmp/out.txt"),
     {{"in.txt", "abc"},
      {"mine.txt", "aBc"},
      {"tmp/out.txt", "-> ../mine.txt"},
      {"logs/run.log", Log("tmp/out.txt", kDone)}}},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class SafeEdge : public testing::TestWithParam<Case>
{};

TEST_P(SafeEdge, RefusesWhatAPlainOpenRefusesAndNothingMore)
{
    const Case& c = GetParam();
    if ((c.asNobody || c.needsRoot) && geteuid() != 0)
        GTEST_SKIP() << "this case needs root (to run as another user or to own the setup)";
    e2e::TempDir dir;
    fs::create_directories(dir / "logs");
    for (const auto& [name, bytes] : c.before)
        e2e::WriteFile(dir / name, bytes);
    c.setup(dir);
    const std::string output = dir / c.args.back();
    struct stat before
    {};
    if (c.writtenInto) {
        ASSERT_EQ(stat(output.c_str(), &before), 0) << output;
    }
    const e2e::RunResult r = e2e::Run(dir.Path(), c.args, {.runAs = c.asNobody ? kNobody : -1, .captureStderr = true});
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, 0);
    if (c.writtenInto) {
        struct stat after
        {};
        ASSERT_EQ(stat(output.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        const std::string said = "' is kept in '";
        const size_t at = r.stderrText.find(said);
        ASSERT_NE(at, std::string::npos) << r.stderrText;
        const std::string backup =
            r.stderrText.substr(at + said.size(), r.stderrText.find('\'', at + said.size()) - at - said.size());
        const std::string privateDir = "/var/tmp/strindle-backups-" + std::to_string(c.asNobody ? kNobody : geteuid());
        EXPECT_EQ(backup.rfind(privateDir + "/" + c.args.back() + ".strindle-backup-", 0), 0u) << backup;
        struct stat gone
        {};
        EXPECT_NE(lstat(backup.c_str(), &gone), 0) << "the backup was left behind: " << backup;
    }
    // The exit status is the run's result: 0 when the output was written, 2 when it was refused.
    const std::string log = c.after.count("logs/run.log") ? c.after.at("logs/run.log") : "";
    EXPECT_EQ(r.exitCode, log.find("ERROR=") == std::string::npos ? 0 : 2);
    Chmod(dir.Path(), 0700);
    EXPECT_EQ(dir.Files(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, SafeEdge, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// What an existing output keeps besides its content.
TEST(SafeEdgeKeeps, OwnerModeAndExtendedAttributes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the output another owner needs root";
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "abc");
    e2e::WriteFile(dir / "out.txt", "old");
    Chown(dir / "out.txt", kNobody);
    Chmod(dir / "out.txt", 0640);
    const bool xattrs = setxattr((dir / "out.txt").c_str(), "user.origin", "kept", 4, 0) == 0;
    e2e::Run(dir.Path(), {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "out.txt"});
    struct stat st
    {};
    ASSERT_EQ(stat((dir / "out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(kNobody));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(e2e::ReadFile(dir / "out.txt"), "aBc");
    if (!xattrs)
        GTEST_SKIP() << "this file system takes no user.* attribute: extended attributes not checked";
    char value[16] = {};
    EXPECT_EQ(getxattr((dir / "out.txt").c_str(), "user.origin", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
}

// In place with nothing to replace, the file is left alone: same file, same times, nothing written.
TEST(SafeEdgeKeeps, InPlaceWithNoMatchLeavesTheFileAlone)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "f.txt", "abc");
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f.txt").c_str(), old, 0), 0);
    struct stat before
    {
    }, after{};
    ASSERT_EQ(stat((dir / "f.txt").c_str(), &before), 0);
    const auto r = e2e::Run(dir.Path(), {"-s", "-i", "f.txt", "-f", "x", "-r", "y", "-l", "run.log", "f.txt"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(stat((dir / "f.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(dir.Files(),
              (Files{{"f.txt", "abc"}, {"run.log", RunLog("f.txt", "f.txt", "y", "x", "Replace count =0")}}));
    // With something to replace, the file gets new content under the same name.
    e2e::Run(dir.Path(), {"-s", "-i", "f.txt", "-f", "b", "-r", "B", "f.txt"});
    EXPECT_EQ(e2e::ReadFile(dir / "f.txt"), "aBc");
}

// A hard link shares the old content; the output name gets new content of its own.
TEST(SafeEdgeKeeps, HardLinkToTheOutputKeepsTheOldContent)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "abc");
    e2e::WriteFile(dir / "out.txt", "old");
    fs::create_hard_link(dir / "out.txt", dir / "other.txt");
    e2e::Run(dir.Path(), {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "out.txt"});
    EXPECT_EQ(dir.Files(), (Files{{"in.txt", "abc"}, {"out.txt", "aBc"}, {"other.txt", "old"}}));
}

std::string Big(size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "the quick brown fox jumps over the lazy dog\r\n";
    return s;
}

class Interrupted : public testing::TestWithParam<int>
{};

// A run stopped by a signal a quarter of the way into rewriting a 64 MiB file in place leaves the
// file as it was and nothing else, not even a hidden file; a later run completes.
TEST_P(Interrupted, InPlaceRewriteLeavesTheOriginalAndNothingElse)
{
    const int sig = GetParam();
    e2e::TempDir dir;
    const std::string original = Big(64 * 1024 * 1024);
    e2e::WriteFile(dir / "big.txt", original);
    const std::vector<std::string> args{"-s", "-i", "big.txt", "-f", "o", "-r", "0", "big.txt"};

    // The run is traced and stopped at a write once a quarter of the new content is out, however
    // busy the machine is; the signal is delivered as the tracer lets go.
    const pid_t pid = e2e::Start(dir.Path(), args, {.traced = true});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFSTOPPED(status)) {
        GTEST_SKIP() << "the run cannot be traced here (ptrace not allowed)";
    }
    ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
    int pass = 0;
    for (;;) {
        ASSERT_EQ(ptrace(PTRACE_SYSCALL, pid, nullptr, pass), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended before it could be interrupted";
        pass = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        ASSERT_GT(ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info), 0);
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_write)
            continue;
        // The file being written, named or not, seen through the run's own descriptor.
        const std::string fd = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(info.entry.args[0]);
        struct stat st
        {};
        if (stat(fd.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(original.size() / 4))
            break;
    }
    ASSERT_EQ(kill(pid, sig), 0);
    // A killed run may already be gone by now; any other is let go to take its signal.
    ASSERT_TRUE(ptrace(PTRACE_DETACH, pid, nullptr, 0) == 0 || sig == SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"big.txt"});
    EXPECT_TRUE(e2e::ReadFile(dir / "big.txt") == original) << "the original was changed";

    const auto again = e2e::Run(dir.Path(), args);
    ASSERT_FALSE(again.timedOut);
    std::string want = original;
    for (char& ch : want)
        if (ch == 'o')
            ch = '0';
    EXPECT_TRUE(e2e::ReadFile(dir / "big.txt") == want) << "the later run did not complete";
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, testing::Values(SIGTERM, SIGINT, SIGHUP, SIGKILL),
                         [](const testing::TestParamInfo<int>& i) { return std::string(sigabbrev_np(i.param)); });

}   // namespace
