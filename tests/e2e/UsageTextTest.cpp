// Command lines of the native build that start no run: the usage on standard error, status 64,
// and no file touched; and the usage against the manual page, which must say the same.
#include "Runner.h"
#include "../support/LinuxUsage.h"
#include <gtest/gtest.h>
#include <regex>

namespace {

using Files = std::map<std::string, std::string>;

struct Case
{
    const char* name;
    std::vector<std::string> args;
    std::string stderrBeforeUsage = "";   // the lines the walk itself writes
};

class NoRun : public testing::TestWithParam<Case> {};

TEST_P(NoRun, PrintsUsageOnStandardErrorAndTouchesNoFile)
{
    e2e::TempDir dir;
    const Files before = {{"in.txt", "abc"}, {"out.txt", "earlier"}, {"run.log", "old log"}};
    for (const auto& [name, bytes] : before)
        e2e::WriteFile(dir / name, bytes);
    const e2e::RunResult r = e2e::Run(dir.Path(), GetParam().args, {.captureStdout = true, .captureStderr = true});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_EQ(r.stderrText, GetParam().stderrBeforeUsage + kLinuxUsage);
    EXPECT_EQ(dir.Files(), before);
}

const Case kCases[] = {
    {"NoArguments", {}},
    {"AFullRunWithoutSilentSwitch", {"-i", "in.txt", "-f", "b", "-r", "B", "-l", "run.log", "out.txt"}},
    {"OutputNameOnly", {"new.txt"}},
    {"UnknownFlags", {"-x", "-RegServer", "-q"},
     "strindle: ignoring unknown option '-x'\nstrindle: ignoring unknown option '-q'\n"},
    {"SilentSwitchAfterDashDash", {"-i", "in.txt", "-f", "b", "--", "-s", "out.txt"},
     "strindle: the earlier output name '-s' is replaced by 'out.txt'\n"},
    {"EmptyArgument", {""}},
};

INSTANTIATE_TEST_SUITE_P(Table, NoRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The manual page in roff with the usage's synopsis, and each exit status with the usage's words.
TEST(UsageAndManualPage, SayTheSame)
{
    const std::string page = e2e::ReadFile(STRINDLE_MANUAL_PAGE);
    ASSERT_NE(page.find(".SH SYNOPSIS\n"), std::string::npos);
    const std::string synopsis =
        ".SY strindle\n.B \\-s\n.BI \\-i \" INPUT\"\n.BI \\-f \" FIND\"\n.BI \\-r \" REPLACE\"\n"
        ".RB [ \\-l\n.IR LOG ]\n.RB [ \\-\\- ]\n.I OUTPUT\n.YS\n";
    EXPECT_NE(page.find(synopsis), std::string::npos) << "the synopsis differs from the usage's";
    // "  N   Text" with its indented continuation lines: ".TP\n.B N\nText\ncontinuation\n".
    const std::string statuses = kLinuxUsage.substr(kLinuxUsage.find("Exit status:\n"));
    const std::regex entry("\n  ([0-9]+) +([^\n]*)((\n      [^\n]*)*)");
    int count = 0;
    for (std::sregex_iterator it(statuses.begin(), statuses.end(), entry), end; it != end; ++it, ++count) {
        std::string text = (*it)[2].str() + std::regex_replace((*it)[3].str(), std::regex("\n +"), "\n");
        text = std::regex_replace(text, std::regex("-"), "\\-");
        const std::string roff = ".TP\n.B " + (*it)[1].str() + "\n" + text + "\n";
        EXPECT_NE(page.find(roff), std::string::npos) << "the manual page lacks\n" << roff;
    }
    EXPECT_EQ(count, 6);
}

} // namespace
