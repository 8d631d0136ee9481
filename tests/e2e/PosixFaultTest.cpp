// Real faults on the native build: a file-size limit, links and permission bits of the output.
#include "Runner.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string LastLine(const std::string& log)
{
    const size_t end = log.rfind("\r\n");
    if (end == std::string::npos)
        return log;
    const size_t start = log.rfind("\r\n", end - 1);
    return log.substr(start == std::string::npos ? 0 : start + 2, end - (start == std::string::npos ? 0 : start + 2));
}

std::string Big(size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "the quick brown fox jumps over the lazy dog\r\n";
    return s;
}

struct LimitCase
{
    const char* name;
    long long limit;   // bytes the output may grow to before writes fail
};

class WriteFailure : public testing::TestWithParam<LimitCase> {};

// A write that fails at its first byte, in the middle or at the last byte leaves the input
// and the earlier output as they were, and no temporary file behind.
TEST_P(WriteFailure, KeepsInputAndEarlierOutput)
{
    const std::string in = Big(3 * 1024 * 1024 + 7);
    const std::string out = in.substr(0, in.size() - 5);   // "the" -> "THE" keeps the size
    const long long limits[] = {0, static_cast<long long>(in.size() / 2), static_cast<long long>(in.size()) - 1};
    const long long limit = limits[GetParam().limit];
    for (const bool inPlace : {false, true}) {
        e2e::TempDir dir;
        e2e::WriteFile(dir / "in.txt", in);
        e2e::WriteFile(dir / "out.txt", "earlier output");
        const std::string target = inPlace ? "in.txt" : "out.txt";
        // The log is written before the limit bites only when it is small enough; keep it elsewhere.
        const auto r = e2e::Run(dir.Path(), {"-s", "-i", "in.txt", "-f", "the", "-r", "THE", "-l", "run.log", target},
                                {.fileSizeLimit = std::max(limit, 4096LL)});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0);
        const auto files = dir.Files();
        EXPECT_EQ(files.size(), 3u) << "a temporary file was left behind";
        EXPECT_TRUE(files.at("in.txt") == in);
        EXPECT_EQ(files.at("out.txt"), "earlier output");
        EXPECT_EQ(LastLine(files.at("run.log")), "ERROR=Failed to write file [" + target + "]");
    }
    (void)out;
}

INSTANTIATE_TEST_SUITE_P(Limits, WriteFailure,
                         testing::Values(LimitCase{"FirstByte", 0}, LimitCase{"Middle", 1}, LimitCase{"LastByte", 2}),
                         [](const testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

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
    struct stat st {};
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
    struct stat st {};
    ASSERT_EQ(stat((dir / "out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

} // namespace
