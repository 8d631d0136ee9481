// Runs without the silent switch: the usage is written to standard output and no file is touched.
#include "Runner.h"
#include <gtest/gtest.h>

namespace {

using Files = std::map<std::string, std::string>;

const std::string kUsage =
    "Strindle\n"
    "\n"
    "Please use \n"
    "Strindle -s  -i [\"input filename\"] - r [\"replace string\"] - o [\"output filename\"]"
    " -l [\"log filename\"] -f [\"find string\"]\n"
    "to start the application\n"
    "This application reads file [merge filename] and replaces  string [find string] by string [find string] \n"
    "and writes the result to file [output filename].\n";

struct Case
{
    const char* name;
    std::vector<std::string> args;
};

class UsageText : public testing::TestWithParam<Case> {};

TEST_P(UsageText, PrintsUsageAndTouchesNoFile)
{
    e2e::TempDir dir;
    const Files before = {{"in.txt", "abc"}, {"out.txt", "earlier"}, {"run.log", "old log"}};
    for (const auto& [name, bytes] : before)
        e2e::WriteFile(dir / name, bytes);
    e2e::RunOptions opt;
    opt.captureStdout = true;
    const e2e::RunResult r = e2e::Run(dir.Path(), GetParam().args, opt);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdoutText, kUsage);
    EXPECT_EQ(dir.Files(), before);
}

const Case kCases[] = {
    {"NoArguments", {}},
    {"AFullRunWithoutSilentSwitch", {"-i", "in.txt", "-f", "b", "-r", "B", "-l", "run.log", "out.txt"}},
    {"OutputNameOnly", {"new.txt"}},
    {"UnknownFlags", {"-x", "/RegServer", "-q"}},
    {"SlashFlagsAnyCase", {"/I", "in.txt", "/F", "b", "/L", "run.log", "out.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Table, UsageText, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
