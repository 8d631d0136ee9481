// Sparse inputs on the native build: holes are skipped, not read, and the output keeps them where
// the replacements shift them, byte for byte the same as a plain replacement of every byte; a find
// string with a zero byte is looked for in the holes too. A dry run counts what the run replaces.
#include "Process.h"
#include "Runner.h"
#include "../support/NaiveReplace.h"
#include "../support/RunLog.h"
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Piece
{
    off_t at;
    std::string bytes;
};

struct Case
{
    const char* name;
    off_t size;
    std::vector<Piece> data;   // written at their offsets; the rest is hole
    std::string find, replacement;
};

constexpr off_t kMiB = 1024 * 1024;

const Case kCases[] = {
    {"LongerReplacements", 64 * kMiB, {{kMiB, "a find here"}, {40 * kMiB + 3, "find find"}}, "find", "FOUND"},
    {"ShorterReplacements", 64 * kMiB, {{kMiB, "a find here"}, {40 * kMiB + 3, "find find"}}, "find", "f"},
    {"SameLength", 64 * kMiB, {{0, "find at the start"}, {63 * kMiB, "find near the end"}}, "find", "FIND"},
    {"DataAtTheEnd", 16 * kMiB, {{16 * kMiB - 9, "xx find y"}}, "find", "FOUND"},
    {"DataAtTheStartOnly", 16 * kMiB, {{0, "find"}}, "find", ""},
    {"NoMatch", 16 * kMiB, {{5 * kMiB, "nothing"}}, "find", "FOUND"},
    {"MatchSpanningBlocks", 16 * kMiB, {{4096 - 2, "find"}, {8192 * 3 - 1, "zzfind"}}, "find", "FOUND"},
    // A find string with a zero byte (from --find-file) matches in the holes too.
    {"ZerosInHoles", 16 * kMiB, {{kMiB, "data"}}, std::string(4, '\0'), "Z"},
    {"ZeroAfterData", 16 * kMiB, {{kMiB - 1, "a"}, {8 * kMiB, "xa"}}, std::string("a\0", 2), "A!"},
    {"ZeroBeforeData", 16 * kMiB, {{0, "q"}, {5 * kMiB, "u"}}, std::string("\0u", 2), "U"},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class Sparse : public testing::TestWithParam<Case>
{};

struct stat StatOf(const std::string& path)
{
    struct stat st
    {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st;
}

TEST_P(Sparse, HolesSkippedAndKept)
{
    const Case& c = GetParam();
    e2e::TempDir dir;
    const std::string in = dir / "in.bin";
    const int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, c.size), 0);
    for (const Piece& p : c.data)
        ASSERT_EQ(pwrite(fd, p.bytes.data(), p.bytes.size(), p.at), static_cast<ssize_t>(p.bytes.size()));
    close(fd);
    const std::string input = e2e::ReadFile(in);
    uint64_t count = 0;
    const std::string want = NaiveReplace(input, c.find, c.replacement, &count);
    // No argument holds a zero byte: such a find string comes from a file.
    const bool zeroInFind = c.find.find('\0') != std::string::npos;
    e2e::WriteFile(dir / "find.bin", c.find);
    const std::vector<std::string> find =
        zeroInFind ? std::vector<std::string>{"--find-file", "find.bin"} : std::vector<std::string>{"-f", c.find};
    std::vector<std::string> dryRun{"-n", "-i", "in.bin"};
    dryRun.insert(dryRun.end(), find.begin(), find.end());
    const auto counted = e2e::Run(dir.Path(), dryRun, {.captureStdout = true});
    EXPECT_EQ(counted.exitCode, 0);
    EXPECT_EQ(counted.stdoutText, std::to_string(count) + "\n");

    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "a separate output");
        const std::string out = inPlace ? "in.bin" : "out.bin";
        const blkcnt_t inBlocks = StatOf(in).st_blocks;
        std::vector<std::string> args{"-s", "-i", "in.bin", "-r", c.replacement, out};
        args.insert(args.end(), find.begin(), find.end());
        const auto r = e2e::Run(dir.Path(), args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(e2e::ReadFile(dir / out) == want) << "the output differs from a plain replacement";
        // Where the file system keeps holes, the output allocates what the input did, and at most
        // one block more for each piece of data that a change of length pushes across a block.
        const blkcnt_t slack = c.find.size() == c.replacement.size() ? 0 : static_cast<blkcnt_t>(8 * c.data.size());
        if (inBlocks * 512 < c.size / 2 && !zeroInFind) {
            EXPECT_LE(StatOf(dir / out).st_blocks, inBlocks + slack);
        }
        if (inPlace)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Sparse, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

struct WriteFault
{
    const char* name;
    const char* output;
    bool closedPipe;   // standard output is a pipe whose reader has gone
};

class SparseToFailingOutput : public testing::TestWithParam<WriteFault>
{};

// The zeros of a hole go to an output that keeps none, and writing them fails: that is the
// output's failure (status 4), not the input's, whether it comes at the hole or after it.
TEST_P(SparseToFailingOutput, IsAWriteError)
{
    const WriteFault& c = GetParam();
    std::signal(SIGPIPE, SIG_IGN);
    e2e::TempDir dir;
    const std::string in = dir / "in.bin";
    for (const bool dataFirst : {false, true}) {
        SCOPED_TRACE(dataFirst ? "data, then a hole" : "a hole first");
        const int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 64 * kMiB), 0);
        ASSERT_EQ(pwrite(fd, "data", 4, dataFirst ? 0 : 32 * kMiB), 4);
        close(fd);
        int out[2] = {-1, -1};
        if (c.closedPipe) {
            ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
            close(out[0]);
        }
        const pid_t pid = e2e::Start(
            dir.Path(), {"-s", "-i", "in.bin", "-f", "x", "-r", "y", "-l", "run.log", c.output}, {.stdoutFd = out[1]});
        if (out[1] >= 0)
            close(out[1]);
        const e2e::RunResult r = e2e::Wait(pid);
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(LastLine(e2e::ReadFile(dir / "run.log")),
                  std::string("ERROR=Failed to write file [") + c.output + "]");
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, SparseToFailingOutput,
                         testing::Values(WriteFault{"FullDevice", "/dev/full", false},
                                         WriteFault{"PipeClosedEarly", "/dev/stdout", true}),
                         [](const testing::TestParamInfo<WriteFault>& i) { return std::string(i.param.name); });

}   // namespace
