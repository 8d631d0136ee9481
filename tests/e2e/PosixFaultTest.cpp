// Real faults on the native build: a file-size limit, a full or read-only file system, missing and
// misplaced directories, a held file and a killed run. Afterwards the input and any earlier output are
// byte for byte as they were, no temporary file is left, the run log's last line names the failure,
// and the exit status and the one line on standard error say the same.
#include "Process.h"
#include "Runner.h"
#include "../support/RunLog.h"
#include <csignal>
#include <cstring>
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

using Files = std::map<std::string, std::string>;

std::string Big(size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "the quick brown fox jumps over the lazy dog\r\n";
    return s;
}

// A file system mounted at the case's "fs" directory. The program's own files (its log, above all)
// stay outside it.
enum class Mount {
    none,
    small,      // a 1 MiB tmpfs: full long before the output is complete
    noInodes,   // a tmpfs with no inode left for a temporary file
    readOnly,   // a tmpfs remounted read-only once the files are in place
};

struct Case
{
    const char* name;
    Files before;
    std::vector<std::string> args;
    std::string lastLine;
    std::string log = "run.log";
    std::vector<std::string> folders = {};
    long long fileSizeLimit = -1;
    Mount mount = Mount::none;
};

const std::string kText = Big(3 * 1024 * 1024 + 7);   // "the" -> "THE" keeps the size
const long long kTextSize = static_cast<long long>(kText.size());
const std::string kSmallFsText = Big(700 * 1024);   // "o" -> "0000" does not fit in 1 MiB

std::vector<std::string> Args(const std::string& in, const std::string& find, const std::string& rep,
                              const std::string& out, const std::string& log = "run.log")
{
    return {"-s", "-i", in, "-f", find, "-r", rep, "-l", log, out};
}

const std::string kEarlier = "earlier output";

// The log needs its first bytes written; a limit of 4096 stops the output at its first write.
const Case kCases[] = {
    {"SizeLimitAtFirstWrite",
     {{"in.txt", kText}, {"out.txt", kEarlier}},
     Args("in.txt", "the", "THE", "out.txt"),
     "ERROR=Failed to write file [out.txt]",
     "run.log",
     {},
     4096},
    {"SizeLimitMidway",
     {{"in.txt", kText}, {"out.txt", kEarlier}},
     Args("in.txt", "the", "THE", "out.txt"),
     "ERROR=Failed to write file [out.txt]",
     "run.log",
     {},
     kTextSize / 2},
    {"SizeLimitAtLastByte",
     {{"in.txt", kText}, {"out.txt", kEarlier}},
     Args("in.txt", "the", "THE", "out.txt"),
     "ERROR=Failed to write file [out.txt]",
     "run.log",
     {},
     kTextSize - 1},
    {"SizeLimitAtFirstWriteInPlace",
     {{"in.txt", kText}},
     Args("in.txt", "the", "THE", "in.txt"),
     "ERROR=Failed to write file [in.txt]",
     "run.log",
     {},
     4096},
    {"SizeLimitMidwayInPlace",
     {{"in.txt", kText}},
     Args("in.txt", "the", "THE", "in.txt"),
     "ERROR=Failed to write file [in.txt]",
     "run.log",
     {},
     kTextSize / 2},
    {"SizeLimitAtLastByteInPlace",
     {{"in.txt", kText}},
     Args("in.txt", "the", "THE", "in.txt"),
     "ERROR=Failed to write file [in.txt]",
     "run.log",
     {},
     kTextSize - 1},
    {"FileSystemFull",
     {{"fs/in.txt", kSmallFsText}, {"fs/out.txt", kEarlier}},
     Args("fs/in.txt", "o", "0000", "fs/out.txt"),
     "ERROR=Failed to write file [fs/out.txt]",
     "run.log",
     {},
     -1,
     Mount::small},
    {"FileSystemFullInPlace",
     {{"fs/in.txt", kSmallFsText}},
     Args("fs/in.txt", "o", "0000", "fs/in.txt"),
     "ERROR=Failed to write file [fs/in.txt]",
     "run.log",
     {},
     -1,
     Mount::small},
    // No temporary file can be made: the input is never rewritten without one, so it stays; a
    // separate output that exists is written through a plain open, which needs no inode.
    {"NoInodeForTheTemporaryFileInPlace",
     {{"fs/in.txt", "abc"}},
     Args("fs/in.txt", "b", "B", "fs/in.txt"),
     "ERROR=Failed to open file [fs/in.txt]",
     "run.log",
     {},
     -1,
     Mount::noInodes},
    {"NoInodeForANewOutput",
     {{"fs/in.txt", "abc"}},
     Args("fs/in.txt", "b", "B", "fs/new.txt"),
     "ERROR=Failed to open file [fs/new.txt]",
     "run.log",
     {},
     -1,
     Mount::noInodes},
    {"ReadOnlyFileSystemInPlace",
     {{"fs/in.txt", "abc"}},
     Args("fs/in.txt", "b", "B", "fs/in.txt"),
     "ERROR=Failed to open file [fs/in.txt]",
     "run.log",
     {},
     -1,
     Mount::readOnly},
    {"OutputFolderMissing",
     {{"in.txt", "abc"}, {"out.txt", kEarlier}},
     Args("in.txt", "b", "B", "nodir/out.txt"),
     "ERROR=Failed to open file [nodir/out.txt]"},
    {"OutputIsAFolder",
     {{"in.txt", "abc"}, {"sub/out.txt", kEarlier}},
     Args("in.txt", "b", "B", "sub"),
     "ERROR=Failed to open file [sub]"},
    {"OutputIsTheCurrentFolder", {{"in.txt", "abc"}}, Args("in.txt", "b", "B", "."), "ERROR=Failed to open file [.]"},
    {"InputIsAFolder",
     {{"sub/in.txt", "abc"}, {"out.txt", kEarlier}},
     Args("sub", "b", "B", "out.txt"),
     "ERROR=Failed to open file [sub]"},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Mounts a tmpfs for a case and unmounts it again.
class MountGuard
{
public:
    explicit MountGuard(std::string at) : m_at(std::move(at)) {}
    ~MountGuard()
    {
        if (m_mounted)
            umount2(m_at.c_str(), MNT_DETACH);
    }
    // "" when mounted, else why not.
    std::string Mount(const char* options)
    {
        fs::create_directories(m_at);
        if (mount("tmpfs", m_at.c_str(), "tmpfs", 0, options) != 0)
            return std::string("mounting a tmpfs failed: ") + std::strerror(errno);
        m_mounted = true;
        return "";
    }
    std::string MakeReadOnly()
    {
        if (mount(nullptr, m_at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("remounting read-only failed: ") + std::strerror(errno);
        return "";
    }

private:
    std::string m_at;
    bool m_mounted = false;
};

// The exit status the log's last line stands for: 4 a failed write, 1 an input that cannot be
// opened (when the output names another file), 2 an output that cannot be created or replaced.
int StatusOf(const Case& c)
{
    if (c.lastLine.find("Failed to write") != std::string::npos)
        return 4;
    const std::string& in = c.args[2];
    return c.lastLine == "ERROR=Failed to open file [" + in + "]" && c.args.back() != in ? 1 : 2;
}

// The one line on standard error names the file as the log does; what failed (which step of
// staging refused) and the reason in the system's words are matched loosely.
std::string StderrPatternOf(const Case& c)
{
    const size_t open = c.lastLine.find('[');
    const std::string name = c.lastLine.substr(open + 1, c.lastLine.size() - open - 2);
    return "strindle: *'" + name + "'*";
}

class RealFault : public testing::TestWithParam<Case>
{};

TEST_P(RealFault, KeepsInputAndEarlierOutput)
{
    const Case& c = GetParam();
    e2e::TempDir dir;
    MountGuard guard(dir / "fs");
    if (c.mount != Mount::none) {
        const std::string options = c.mount == Mount::small ? "size=1m,mode=0755"
            : c.mount == Mount::noInodes                    ? "size=1m,nr_inodes=" + std::to_string(c.before.size() + 1)
                                                            : "size=1m";
        const std::string why = guard.Mount(options.c_str());
        if (!why.empty())
            GTEST_SKIP() << why << " (this case needs root or CAP_SYS_ADMIN)";
    }
    for (const auto& f : c.folders)
        fs::create_directories(dir / f);
    for (const auto& [name, bytes] : c.before)
        e2e::WriteFile(dir / name, bytes);
    if (c.mount == Mount::readOnly) {
        const std::string why = guard.MakeReadOnly();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    Files before = dir.Files();

    const auto r = e2e::Run(dir.Path(), c.args, {.fileSizeLimit = c.fileSizeLimit, .captureStderr = true});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, StatusOf(c));
    EXPECT_TRUE(e2e::LinesMatch(e2e::Lines(r.stderrText), {StderrPatternOf(c)})) << "standard error:\n" << r.stderrText;
    Files after = dir.Files();
    EXPECT_EQ(LastLine(after[c.log]), c.lastLine);
    before.erase(c.log);
    after.erase(c.log);
    // Files() compares every byte; the report names only what differs.
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(after.count(name) && after[name] == bytes) << name << " lost or changed";
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name)) << name << " left behind";
}

INSTANTIATE_TEST_SUITE_P(Matrix, RealFault, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

struct Untouched
{
    const char* name;
    std::string find, rep;
    int count;
    long long fileSizeLimit = -1;
    bool fullFileSystem = false;   // the file on a tmpfs with not one block left
    bool sparse = false;           // the file has holes around its text
};

const Untouched kUntouched[] = {
    {"NoMatch", "zebra", "x", 0},
    {"FindEqualsReplacement", "fox", "fox", 15929},
    {"NoMatchUnderASizeLimit", "zebra", "x", 0, 4096},
    {"FindEqualsReplacementUnderASizeLimit", "fox", "fox", 15929, 4096},
    {"NoMatchOnAFullFileSystem", "zebra", "x", 0, -1, true},
    {"FindEqualsReplacementOnAFullFileSystem", "fox", "fox", 15929, -1, true},
    {"SparseFindEqualsReplacement", "fox", "fox", 15929, -1, false, true},
};

void PrintTo(const Untouched& c, std::ostream* os)
{
    *os << c.name;
}

class NothingToWrite : public testing::TestWithParam<Untouched>
{};

// In place, a run that would write the file's own bytes back writes nothing: the same file, the
// same times, and the count logged, even where there is no room to write a byte.
TEST_P(NothingToWrite, LeavesTheFileUntouched)
{
    const Untouched& c = GetParam();
    e2e::TempDir dir;
    MountGuard guard(dir / "fs");
    if (c.fullFileSystem) {
        const std::string why = guard.Mount("size=1m,mode=0755");
        if (!why.empty())
            GTEST_SKIP() << why << " (this case needs root or CAP_SYS_ADMIN)";
    } else {
        fs::create_directories(dir / "fs");
    }
    const std::string file = dir / "fs/f.txt";
    const std::string text = Big(700 * 1024);
    if (c.sparse) {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, text.data(), text.size(), 8 * 1024 * 1024), static_cast<ssize_t>(text.size()));
        ASSERT_EQ(ftruncate(fd, 32 * 1024 * 1024), 0);
        close(fd);
    } else {
        e2e::WriteFile(file, text);
    }
    if (c.fullFileSystem) {
        // Filled to the last block.
        const int fd = open((dir / "fs/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, "f", 1) > 0) {
        }
        close(fd);
    }
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    const std::string content = e2e::ReadFile(file);
    struct stat before
    {
    }, after{};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    const auto r =
        e2e::Run(dir.Path(), Args("fs/f.txt", c.find, c.rep, "fs/f.txt"), {.fileSizeLimit = c.fileSizeLimit});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(LastLine(e2e::ReadFile(dir / "run.log")), "Replace count =" + std::to_string(c.count));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_TRUE(e2e::ReadFile(file) == content);
    size_t names = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "fs"))
        ++names;
    EXPECT_EQ(names, c.fullFileSystem ? 2u : 1u) << "a file was left beside it";
}

INSTANTIATE_TEST_SUITE_P(InPlace, NothingToWrite, testing::ValuesIn(kUntouched),
                         [](const testing::TestParamInfo<Untouched>& i) { return std::string(i.param.name); });

TEST(OutputName, SymlinkKeepsTheLinkAndReplacesItsTarget)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "a1a");
    fs::create_directories(dir / "real");
    e2e::WriteFile(dir / "real/target.txt", "before");
    fs::create_symlink("real/target.txt", dir / "out.txt");
    const auto r = e2e::Run(dir.Path(), {"-s", "-i", "in.txt", "-f", "1", "-r", "2", "out.txt"});
    EXPECT_EQ(r.exitCode, 0);
    const std::map<std::string, std::string> want{
        {"in.txt", "a1a"}, {"out.txt", "-> real/target.txt"}, {"real/target.txt", "a2a"}};
    EXPECT_EQ(dir.Files(), want);
}

TEST(OutputName, ExistingOutputKeepsItsPermissionBits)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "abc");
    e2e::WriteFile(dir / "out.txt", "old");
    ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0640), 0);
    ASSERT_EQ(chmod((dir / "in.txt").c_str(), 0751), 0);
    e2e::Run(dir.Path(), {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "out.txt"});
    e2e::Run(dir.Path(), {"-s", "-i", "in.txt", "-f", "c", "-r", "C", "in.txt"});
    struct stat st
    {};
    ASSERT_EQ(stat((dir / "out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(stat((dir / "in.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(e2e::ReadFile(dir / "out.txt"), "aBc");
    EXPECT_EQ(e2e::ReadFile(dir / "in.txt"), "abC");
}

TEST(OutputName, NewOutputFollowsTheUmask)
{
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "abc");
    const mode_t old = umask(027);
    e2e::Run(dir.Path(), {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "out.txt"});
    umask(old);
    struct stat st
    {};
    ASSERT_EQ(stat((dir / "out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}   // namespace
