// Command lines of the native build that cannot run: one line that says why, a pointer to --help,
// status 64 and no file touched; and the manual page against the program: the usage's synopsis
// and statuses, and every session its DIAGNOSTICS and EXAMPLES show, run for real.
#include "Runner.h"
#include "../support/LinuxUsage.h"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Files = std::map<std::string, std::string>;

struct Case
{
    const char* name;
    std::vector<std::string> args;
    std::string line;   // what is wrong, after "strindle: "
};

class UsageError : public testing::TestWithParam<Case>
{};

TEST_P(UsageError, SaysWhatIsWrongInOneLineAndTouchesNoFile)
{
    e2e::TempDir dir;
    const Files before = {{"in.txt", "abc"}, {"out.txt", "earlier"}, {"run.log", "old log"}};
    for (const auto& [name, bytes] : before)
        e2e::WriteFile(dir / name, bytes);
    const e2e::RunResult r = e2e::Run(dir.Path(), GetParam().args, {.captureStdout = true, .captureStderr = true});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_EQ(r.stderrText, "strindle: " + GetParam().line + "\nTry 'strindle --help' for more information.\n");
    EXPECT_EQ(dir.Files(), before);
}

const char* const kNothingToDo = "nothing to do: -s replaces, -n (a dry run) only counts";

const Case kCases[] = {
    {"NoArguments", {}, kNothingToDo},
    {"AFullRunWithoutSilentSwitch", {"-i", "in.txt", "-f", "b", "-r", "B", "-l", "run.log", "out.txt"}, kNothingToDo},
    {"OutputNameOnly", {"new.txt"}, kNothingToDo},
    {"EmptyArgument", {""}, kNothingToDo},
    {"UnknownFlags", {"-x", "-RegServer", "-q"}, "unknown option '-x'"},
    {"UnknownLongOption",
     {"-s", "-i", "in.txt", "--fnd", "b", "-r", "B", "-l", "run.log", "out.txt"},
     "unknown option '--fnd'"},
    {"OptionsOfOtherTools", {"-s", "-i", "in.txt", "-f", "b", "-r", "B", "-o", "out.txt"}, "unknown option '-o'"},
    {"CaseMatters", {"-H"}, "unknown option '-H'"},
    {"AmbiguousAbbreviation",
     {"-s", "-i", "in.txt", "-f", "b", "--rep", "B", "out.txt"},
     "option '--rep' is ambiguous"},
    {"SilentSwitchAfterDashDash",
     {"-i", "in.txt", "-f", "b", "--", "-s", "out.txt"},
     "extra operand 'out.txt': OUTPUT is the only name without a flag"},
    {"ForgottenReplace",
     {"-s", "-i", "in.txt", "-f", "b", "-l", "run.log", "out.txt"},
     "-s needs the replacement (-r REPLACE or --replace-file FILE); -r '' deletes each match"},
    {"ForgottenFind",
     {"-s", "-i", "in.txt", "-r", "B", "-l", "run.log", "out.txt"},
     "-s needs the bytes to find (-f FIND or --find-file FILE)"},
    {"DryRunWithLog", {"-n", "-i", "in.txt", "-f", "b", "-l", "run.log"}, "-n writes no log: -l cannot go with it"},
    {"MissingValueFile",
     {"-s", "-i", "in.txt", "--find-file", "none.bin", "-r", "B", "-l", "run.log", "out.txt"},
     "cannot read --find-file 'none.bin': No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(Table, UsageError, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The manual page in roff with the usage's synopsis, and each exit status with the usage's words.
TEST(UsageAndManualPage, SayTheSame)
{
    const std::string page = e2e::ReadFile(STRINDLE_MANUAL_PAGE);
    ASSERT_NE(page.find(".SH SYNOPSIS\n"), std::string::npos);
    const std::string synopsis =
        ".SY strindle\n.B \\-s\n.BI \\-i \" INPUT\"\n.BI \\-f \" FIND\"\n.BI \\-r \" REPLACE\"\n"
        ".RB [ \\-l\n.IR LOG ]\n.I OUTPUT\n.YS\n.SY strindle\n.B \\-n\n.BI \\-i \" INPUT\"\n"
        ".BI \\-f \" FIND\"\n.YS\n";
    EXPECT_NE(page.find(synopsis), std::string::npos) << "the synopsis differs from the usage's";
    EXPECT_EQ(kLinuxUsage.rfind("Usage: strindle -s -i INPUT -f FIND -r REPLACE [-l LOG] OUTPUT\n"
                                "       strindle -n -i INPUT -f FIND\n",
                                0),
              0u);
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
    EXPECT_EQ(count, 8);
}

// The example blocks (.EX to .EE) of the manual page's section named title, as a terminal shows
// them: the roff escapes they use read back.
std::vector<std::string> ExampleBlocks(const std::string& page, const std::string& title)
{
    const size_t start = page.find(".SH " + title + "\n");
    const size_t end = page.find("\n.SH ", start + 1);
    std::vector<std::string> blocks;
    if (start == std::string::npos)
        return blocks;
    const std::string section = page.substr(start, end - start);
    const std::regex block("\n\\.EX\n([^]*?)\n\\.EE\n");
    for (std::sregex_iterator it(section.begin(), section.end(), block), stop; it != stop; ++it) {
        std::string text = (*it)[1].str();
        text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
        text = std::regex_replace(text, std::regex(R"(\\\(aq)"), "'");
        text = std::regex_replace(text, std::regex(R"(\\e)"), "\\");
        blocks.push_back(text + "\n");
    }
    return blocks;
}

// text in single quotes, for bash.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs one session: each line that starts with "$ " in one bash, in dir, strindle the program
// under test; returns what the session printed, each command line before its output, as the page
// shows it.
std::string RunSession(const std::string& dir, const std::string& session)
{
    const std::string bin = dir + "/.bin";
    std::filesystem::create_directory(bin);
    std::filesystem::create_symlink(e2e::TheProgram().path, bin + "/strindle");
    // $? is the last command's, the echo of the next one's line notwithstanding.
    std::string script = "cd " + Quoted(dir) + "\nPATH=" + Quoted(bin) + ":$PATH\nstatus=0\n";
    std::istringstream lines(session);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("$ ", 0) == 0)
            script += "echo " + Quoted(line) + "\n{ (exit $status); " + line.substr(2) + "\n} 2>&1; status=$?\n";
    }
    e2e::WriteFile(bin + "/session.sh", script);
    const std::string command = "bash " + Quoted(bin + "/session.sh") + " > " + Quoted(bin + "/printed");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    const std::string printed = e2e::ReadFile(bin + "/printed");
    std::filesystem::remove_all(bin);
    return printed;
}

class ManualPage : public testing::TestWithParam<const char*>
{};

TEST_P(ManualPage, SessionsPrintWhatThePageShows)
{
    if (!e2e::IsNative() || std::system("command -v bash od >/dev/null") != 0)
        GTEST_SKIP() << "needs the native program, bash and od";
    const std::vector<std::string> blocks = ExampleBlocks(e2e::ReadFile(STRINDLE_MANUAL_PAGE), GetParam());
    ASSERT_FALSE(blocks.empty());
    e2e::TempDir dir;
    e2e::WriteFile(dir / "in.txt", "old");
    for (const std::string& session : blocks)
        EXPECT_EQ(RunSession(dir.Path(), session), session);
}

INSTANTIATE_TEST_SUITE_P(Sections, ManualPage, testing::Values("DIAGNOSTICS", "EXAMPLES"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}   // namespace
