// Every name a run opens follows one rule: the input is looked up as the output and the log are
// (planted links, long names, mounts that follow no links), files and FIFOs that another user
// made in a shared directory are not written into, a log never holds the run, and the names of the
// run's own descriptors mean those descriptors, where they stand, or nothing when they came closed.
#include "Process.h"
#include "Runner.h"
#include "../support/RunLog.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kNobody = 65534;
constexpr int kDaemon = 1;

#define NEEDS_ROOT()                                                                                                   \
    if (geteuid() != 0)                                                                                                \
    GTEST_SKIP() << "this case sets up other users' files, which needs root"

using Files = std::map<std::string, std::string>;

std::vector<std::string> Args(const std::string& in, const std::string& out, const std::string& log = "")
{
    std::vector<std::string> args = {"-s", "-i", in, "-f", "b", "-r", "B"};
    if (!log.empty())
        args.insert(args.end(), {"-l", log});
    args.push_back(out);
    return args;
}

// Runs args in dir with standard error kept; a run that hangs is killed after a few seconds.
e2e::RunResult RunBounded(const e2e::TempDir& dir, const std::vector<std::string>& args, int runAs = -1)
{
    return e2e::Run(dir.Path(), args, {.timeoutSeconds = 20, .runAs = runAs, .captureStderr = true});
}

// A link planted as the input: root's run would copy the file it leads to into an output the
// attacker reads. A link its owner or the directory's owner made is followed as before.
TEST(NameRule, InputLinkPlantedInStickyFolderIsNotFollowed)
{
    NEEDS_ROOT();
    struct Case
    {
        const char* name;
        int linkOwner;
        int result;
        std::string stderrText;
    };
    const Case cases[] = {
        {"planted by another user", kNobody, 1,
         "strindle: not following 'st/in.txt': a symlink another user planted in a sticky directory; nothing read\n"},
        {"made by the caller", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        e2e::WriteFile(dir / "secret.txt", "root only: b");
        fs::create_directories(dir / "st");
        chmod((dir / "st").c_str(), 01777);
        fs::create_symlink("../secret.txt", dir / "st/in.txt");
        ASSERT_EQ(lchown((dir / "st/in.txt").c_str(), c.linkOwner, c.linkOwner), 0);
        const auto r = RunBounded(dir, Args("st/in.txt", "st/out.txt", "run.log"));
        EXPECT_EQ(r.exitCode, c.result);
        EXPECT_EQ(r.stderrText, c.stderrText);
        Files want = {{"secret.txt", "root only: b"}, {"st/in.txt", "-> ../secret.txt"}};
        if (c.result == 0) {
            want["st/out.txt"] = "root only: B";
            want["run.log"] = RunLog("st/in.txt", "st/out.txt", "B", "b", "Replace count =1");
        } else {
            want["run.log"] = RunLog("st/in.txt", "st/out.txt", "B", "b", "ERROR=Failed to open file [st/in.txt]");
        }
        EXPECT_EQ(dir.Files(), want);
    }
}

// A link planted as the file FIND or REPLACE is read from: root's run would put the bytes of a file
// the attacker may not read into an output the attacker reads. Read as the input is: a planted
// link is not followed, and nothing is done.
TEST(NameRule, ValueFileLinkPlantedInStickyFolderIsNotFollowed)
{
    NEEDS_ROOT();
    for (const int linkOwner : {kNobody, 0}) {
        SCOPED_TRACE(linkOwner == 0 ? "made by the caller" : "planted by another user");
        e2e::TempDir dir;
        e2e::WriteFile(dir / "secret.txt", "root only");
        e2e::WriteFile(dir / "in.txt", "a b c");
        fs::create_directories(dir / "st");
        chmod((dir / "st").c_str(), 01777);
        fs::create_symlink("../secret.txt", dir / "st/replace.txt");
        ASSERT_EQ(lchown((dir / "st/replace.txt").c_str(), linkOwner, linkOwner), 0);
        const auto r = RunBounded(
            dir, {"-s", "-i", "in.txt", "-f", "b", "--replace-file", "st/replace.txt", "-l", "run.log", "st/out.txt"});
        Files want = {{"secret.txt", "root only"}, {"in.txt", "a b c"}, {"st/replace.txt", "-> ../secret.txt"}};
        if (linkOwner == 0) {
            EXPECT_EQ(r.exitCode, 0);
            want["st/out.txt"] = "a root only c";
            want["run.log"] = RunLog("in.txt", "st/out.txt", "root only", "b", "Replace count =1");
        } else {
            EXPECT_EQ(r.exitCode, 64);
            EXPECT_EQ(r.stderrText,
                      "strindle: cannot read --replace-file 'st/replace.txt': a symlink another user planted "
                      "in a sticky directory; nothing read\nTry 'strindle --help' for more information.\n");
        }
        EXPECT_EQ(dir.Files(), want);
    }
}

// The shared-directory rule for existing files and FIFOs, whatever the machine's own setting: in a
// sticky directory others (for a file: also the group) may write, what neither the caller nor the
// directory's owner owns is not written into, as output or as log. Root is held to it too.
TEST(NameRule, OthersFileInStickyFolderIsNotWrittenInto)
{
    NEEDS_ROOT();
    struct Case
    {
        const char* name;
        mode_t folderMode;
        int folderOwner;
        int fileOwner;
        bool fifo;
        int runAs;
        bool refused;
    };
    const Case cases[] = {
        {"another user's file, world-writable folder", 01777, 0, kNobody, false, -1, true},
        {"another user's file, group-writable folder", 01770, 0, kNobody, false, -1, true},
        {"another user's file, run by a third user", 01777, 0, kDaemon, false, kNobody, true},
        {"another user's FIFO, world-writable folder", 01777, 0, kNobody, true, -1, true},
        {"the folder owner's file", 01777, kNobody, kNobody, false, -1, false},
        {"the caller's own file", 01777, kNobody, 0, false, -1, false},
        {"a folder that is not sticky", 0777, 0, kNobody, false, -1, false},
        {"a file in a folder only its owner and group write", 01775, 0, kNobody, false, -1, true},
        {"a FIFO in a folder only its owner and group write", 01775, 0, kNobody, true, -1, false},
    };
    for (const Case& c : cases) {
        for (const bool asLog : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asLog ? ", as log" : ", as output"));
            e2e::TempDir dir;
            chmod(dir.Path().c_str(), 0777);
            e2e::WriteFile(dir / "in.txt", "abc");
            chmod((dir / "in.txt").c_str(), 0644);
            fs::create_directories(dir / "st");
            ASSERT_EQ(chown((dir / "st").c_str(), c.folderOwner, c.folderOwner), 0);
            chmod((dir / "st").c_str(), c.folderMode);
            const std::string planted = dir / "st/report.txt";
            if (c.fifo)
                ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
            else
                e2e::WriteFile(planted, "the attacker's");
            ASSERT_EQ(chown(planted.c_str(), c.fileOwner, c.fileOwner), 0);
            chmod(planted.c_str(), 0666);
            // A FIFO that is let through finds a reader, so that the run can go on.
            const int reader = c.fifo ? open(planted.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            const auto r = RunBounded(
                dir, asLog ? Args("in.txt", "out.txt", "st/report.txt") : Args("in.txt", "st/report.txt"), c.runAs);
            std::string streamed;
            char buffer[4096];
            for (ssize_t n; reader >= 0 && (n = read(reader, buffer, sizeof buffer)) > 0;)
                streamed.append(buffer, static_cast<size_t>(n));
            if (reader >= 0)
                close(reader);
            EXPECT_FALSE(r.timedOut);
            if (c.refused) {
                EXPECT_EQ(r.exitCode, asLog ? 0 : 2);
                EXPECT_EQ(r.stderrText,
                          asLog ? "strindle: not writing into 'st/report.txt': another user's file in a "
                                  "sticky directory; going on without a log\n"
                                : "strindle: not writing into 'st/report.txt': another user's file in a "
                                  "sticky directory; output unchanged\n");
                EXPECT_EQ(streamed, "");
                if (!c.fifo) {
                    EXPECT_EQ(e2e::ReadFile(planted), "the attacker's");
                }
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.stderrText;
                const std::string written = c.fifo ? streamed : e2e::ReadFile(planted);
                EXPECT_EQ(written, asLog ? RunLog("in.txt", "out.txt", "B", "b", "Replace count =1") : "aBc");
            }
            EXPECT_EQ(fs::exists(dir / "out.txt"), asLog);
        }
    }
}

// A log never holds the run: a FIFO that nothing reads is left out with a word, one that is read
// gets the log.
TEST(NameRule, LogFifoNeverHoldsTheRun)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "abc");
    ASSERT_EQ(mkfifo((dir / "run.log").c_str(), 0600), 0);
    auto r = RunBounded(dir, Args("in.txt", "out.txt", "run.log"));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stderrText, "strindle: cannot create log 'run.log': a FIFO that nothing reads; going on without it\n");
    EXPECT_EQ(e2e::ReadFile(dir / "out.txt"), "aBc");

    const int reader = open((dir / "run.log").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    r = RunBounded(dir, Args("in.txt", "out2.txt", "run.log"));
    char buffer[4096];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    close(reader);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
              RunLog("in.txt", "out2.txt", "B", "b", "Replace count =1"));
}

// Makes a chain of directories below dir whose relative name is longer than PATH_MAX, and returns it.
std::string MakeDeepFolder(const std::string& dir)
{
    const std::string part(200, 'd');
    std::string name;
    int fd = open(dir.c_str(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < 25; ++i) {
        mkdirat(fd, part.c_str(), 0755);
        const int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
        close(fd);
        fd = next;
        name += part + "/";
    }
    close(fd);
    return name;
}

// Empties and removes the directory name in parent, one part at a time, never following a link:
// a tree too deep for any whole name.
void RemoveTree(int parent, const char* name)
{
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        std::vector<std::string> entries;
        if (DIR* d = fdopendir(dup(fd))) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    entries.push_back(e->d_name);
            closedir(d);
        }
        for (const std::string& entry : entries)
            if (unlinkat(fd, entry.c_str(), 0) != 0)
                RemoveTree(fd, entry.c_str());
        close(fd);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// Names longer than PATH_MAX work as input as they do as output and as log.
TEST(NameRule, InputNameLongerThanPathMax)
{
    e2e::TempDir dir;
    const std::string deep = MakeDeepFolder(dir.Path());
    ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
    // Written through the chain, since no whole name reaches it.
    const int fd = open(dir.Path().c_str(), O_PATH | O_DIRECTORY);
    std::vector<int> chain = {fd};
    for (size_t start = 0; start < deep.size();) {
        const size_t end = deep.find('/', start);
        chain.push_back(openat(chain.back(), deep.substr(start, end - start).c_str(), O_PATH | O_DIRECTORY));
        start = end + 1;
    }
    const int in = openat(chain.back(), "in.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(in, "abc", 3), 3);
    close(in);
    const auto r = RunBounded(dir, Args(deep + "in.txt", deep + "out.txt", deep + "run.log"));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    char got[16] = {};
    const int out = openat(chain.back(), "out.txt", O_RDONLY);
    EXPECT_EQ(read(out, got, sizeof got), 3);
    close(out);
    EXPECT_STREQ(got, "aBc");
    for (const int link : chain)
        close(link);
    RemoveTree(AT_FDCWD, (dir.Path() + "/" + deep.substr(0, deep.find('/'))).c_str());
}

// A mount that follows no links: the walk refuses a link on it, as a plain open does, for the
// input, the output and the log alike.
TEST(NameRule, LinkOnNoSymFollowMountIsRefused)
{
    NEEDS_ROOT();
    e2e::TempDir dir;
    fs::create_directories(dir / "m");
    if (mount("tmpfs", (dir / "m").c_str(), "tmpfs", MS_NOSYMFOLLOW, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs with nosymfollow can be mounted here";
    e2e::WriteFile(dir / "m/real.txt", "abc");
    e2e::WriteFile(dir / "m/old.txt", "old");
    fs::create_symlink("real.txt", dir / "m/in.txt");
    fs::create_symlink("old.txt", dir / "m/out.txt");
    fs::create_symlink("old.log", dir / "m/run.log");
    const bool plainOpenRefuses = open((dir / "m/in.txt").c_str(), O_RDONLY) < 0 && errno == ELOOP;
    const auto input = RunBounded(dir, Args("m/in.txt", "out.txt"));
    const auto output = RunBounded(dir, Args("m/real.txt", "m/out.txt"));
    const auto log = RunBounded(dir, Args("m/real.txt", "new.txt", "m/run.log"));
    const Files files = dir.Files();
    umount((dir / "m").c_str());
    if (!plainOpenRefuses)
        GTEST_SKIP() << "this kernel follows links on a nosymfollow mount";
    EXPECT_EQ(input.exitCode, 1);
    EXPECT_EQ(input.stderrText, "strindle: cannot open input 'm/in.txt': Too many levels of symbolic links\n");
    EXPECT_EQ(output.exitCode, 2);
    EXPECT_EQ(output.stderrText,
              "strindle: cannot open output 'm/out.txt': Too many levels of symbolic links; output unchanged\n");
    EXPECT_EQ(log.exitCode, 0);
    EXPECT_EQ(log.stderrText,
              "strindle: cannot create log 'm/run.log': Too many levels of symbolic links; "
              "going on without it\n");
    EXPECT_EQ(files,
              (Files{{"m/real.txt", "abc"},
                     {"m/old.txt", "old"},
                     {"m/in.txt", "-> real.txt"},
                     {"m/out.txt", "-> old.txt"},
                     {"m/run.log", "-> old.log"},
                     {"new.txt", "aBc"}}));
}

// A standard descriptor that came closed is never used in a descriptor name: as input the run
// ends with 1, as output with 2, as log it goes on without one; the output is then not created.
TEST(NameRule, ClosedStandardDescriptorNamesLeadNowhere)
{
    struct Case
    {
        const char* name;
        bool closeStdin;
        std::vector<std::string> args;
        int result;
        std::string stderrText;
        Files files;
    };
    const Case cases[] = {
        {"closed input as input",
         true,
         Args("/dev/stdin", "out.txt"),
         1,
         "strindle: cannot open input '/dev/stdin': Bad file descriptor\n",
         {{"in.txt", "abc"}}},
        {"closed input as /proc/self/fd/0",
         true,
         Args("/proc/self/fd/0", "out.txt"),
         1,
         "strindle: cannot open input '/proc/self/fd/0': Bad file descriptor\n",
         {{"in.txt", "abc"}}},
        {"closed output as output",
         false,
         Args("in.txt", "/dev/stdout"),
         2,
         "strindle: cannot open output '/dev/stdout': Bad file descriptor; output unchanged\n",
         {{"in.txt", "abc"}}},
        {"closed output as /dev/fd/1",
         false,
         Args("in.txt", "/dev/fd/1"),
         2,
         "strindle: cannot open output '/dev/fd/1': Bad file descriptor; output unchanged\n",
         {{"in.txt", "abc"}}},
        {"closed output as log",
         false,
         Args("in.txt", "out.txt", "/dev/stdout"),
         0,
         "strindle: cannot create log '/dev/stdout': Bad file descriptor; going on without it\n",
         {{"in.txt", "abc"}, {"out.txt", "aBc"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        e2e::WriteFile(dir / "in.txt", "abc");
        const std::string errName = dir.Path() + ".err";
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const auto r = e2e::Wait(
            e2e::Start(dir.Path(), c.args, {.stderrFd = err, .closeStdin = c.closeStdin, .closeStdout = !c.closeStdin}),
            20);
        close(err);
        EXPECT_EQ(r.exitCode, c.result);
        EXPECT_EQ(e2e::ReadFile(errName), c.stderrText);
        fs::remove(errName);
        EXPECT_EQ(dir.Files(), c.files);
    }
}

// The log and the output may both lead to one character device, through its name or through
// descriptors; a regular file or a pipe that both lead to is still refused.
TEST(NameRule, LogAndOutputShareOnlyACharacterDevice)
{
    enum class Shared {
        devNull,
        terminal,
        file,
        pipe
    };
    struct Case
    {
        const char* name;
        Shared shared;   // what standard output and standard error both lead to
        std::vector<std::string> args;
        int result;
    };
    const Case cases[] = {
        {"/dev/null by name", Shared::devNull, Args("in.txt", "/dev/null", "/dev/null"), 0},
        {"/dev/null through descriptors", Shared::devNull, Args("in.txt", "/dev/stdout", "/dev/stderr"), 0},
        {"a terminal through descriptors", Shared::terminal, Args("in.txt", "/dev/stdout", "/dev/stderr"), 0},
        {"a regular file through descriptors", Shared::file, Args("in.txt", "/dev/stdout", "/dev/stderr"), 2},
        {"a pipe through descriptors", Shared::pipe, Args("in.txt", "/dev/stdout", "/dev/fd/1"), 2},
    };
    std::string notMade;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        e2e::WriteFile(dir / "in.txt", "abc");
        int other = -1;   // the pipe's reading end, or the terminal's master side
        int shared = -1;
        switch (c.shared) {
        case Shared::devNull: shared = open("/dev/null", O_WRONLY); break;
        case Shared::terminal:
            other = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (other >= 0 && grantpt(other) == 0 && unlockpt(other) == 0)
                shared = open(ptsname(other), O_RDWR | O_NOCTTY | O_CLOEXEC);
            break;
        case Shared::file: shared = open((dir / "shared.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
        case Shared::pipe: {
            int fds[2];
            if (pipe(fds) == 0)
                other = fds[0], shared = fds[1];
            break;
        }
        }
        if (shared < 0) {
            if (other >= 0)
                close(other);
            notMade += std::string(notMade.empty() ? "" : ", ") + c.name;
            continue;
        }
        const auto r = e2e::Wait(e2e::Start(dir.Path(), c.args, {.stdoutFd = shared, .stderrFd = shared}), 20);
        close(shared);
        if (other >= 0)
            close(other);
        EXPECT_EQ(r.exitCode, c.result);
        if (c.shared == Shared::file) {
            EXPECT_EQ(e2e::ReadFile(dir / "shared.txt"),
                      "strindle: refusing a log that is the output file '/dev/stderr': output unchanged\n");
        }
    }
    if (!notMade.empty())
        GTEST_SKIP() << "cannot be made here: " << notMade;
}

// /dev/stdin on a file the shell has half read is read from where it stands, holes and all; where
// that file is also the output, what lies before would be lost: refused.
TEST(NameRule, HalfReadStandardInput)
{
    struct Case
    {
        const char* name;
        bool sparse;
        const char* out;
        int result;
    };
    const Case cases[] = {
        {"a separate output", false, "out.txt", 0},
        {"a sparse input", true, "out.txt", 0},
        {"the input itself as output", false, "in.txt", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        const std::string hole(c.sparse ? 1 << 20 : 0, '\0');
        std::string content = "skip:" + hole + "abcb";
        e2e::WriteFile(dir / "in.txt", "");
        int fd = open((dir / "in.txt").c_str(), O_RDWR);
        ASSERT_EQ(write(fd, "skip:", 5), 5);
        ASSERT_EQ(pwrite(fd, "abcb", 4, 5 + static_cast<off_t>(hole.size())), 4);
        ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
        const std::string errName = dir.Path() + ".err";
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const auto r =
            e2e::Wait(e2e::Start(dir.Path(), Args("/dev/stdin", c.out), {.stdinFd = fd, .stderrFd = err}), 20);
        close(fd);
        close(err);
        const std::string stderrText = e2e::ReadFile(errName);
        fs::remove(errName);
        EXPECT_EQ(r.exitCode, c.result) << stderrText;
        if (c.result == 0) {
            EXPECT_EQ(e2e::ReadFile(dir / c.out), hole + "aBcB");
            EXPECT_EQ(stderrText, "");
        } else {
            EXPECT_EQ(e2e::ReadFile(dir / "in.txt"), content);
            EXPECT_EQ(stderrText,
                      "strindle: cannot write output 'in.txt': it is the input, read from past its start; "
                      "input unchanged\n");
        }
        struct stat in, out;
        if (c.sparse && stat((dir / "in.txt").c_str(), &in) == 0 && in.st_blocks * 512 < in.st_size / 2) {
            ASSERT_EQ(stat((dir / c.out).c_str(), &out), 0);
            EXPECT_LT(out.st_blocks * 512, out.st_size / 2) << "the hole was written as zeros";
        }
    }
}

}   // namespace
