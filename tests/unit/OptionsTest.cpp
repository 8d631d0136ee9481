// The native command line as getopt_long reads it: argument vectors against the record they fill,
// or the one line that says why they cannot run.
#include "Options.h"
#include "StrindleCommandLineInfo.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_view_literals;

// The defaults describe a run with -s and every other field unset, and a row overrides just what
// differs. A row for help, version or a dry run must therefore say .silent = false, or the
// comparison fails. Designated initialisers have to follow the declaration order, so moving a
// field here breaks the rows that name it.
struct Want
{
    const char* error = "";   // the usage error ("@" the test's directory); when set, the rest is not compared
    bool silent = true;
    const char* input = "";
    // A view with a length, not a const char*, because expected bytes may include zeros:
    // "o\0l\0d\0"sv is 6 bytes long, while a C string would end after the "o".
    std::string_view find = "";
    // Empty stands both for a value given as '' and for none given. The difference shows in the
    // error: -r '' passes with this field empty, while leaving -r out with -s yields kNoReplace.
    std::string_view replace = "";
    const char* log = "";
    const char* output = "";
    bool dryRun = false;
    bool help = false;
    bool version = false;
};

struct Case
{
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // The program name is left out, since the test puts it in front. An empty list is thus a
    // command line with argc 1.
    std::vector<std::string> args;   // "@name" is the file name in the test's directory
    Want want;
};

// The value files the table names: what --find-file and --replace-file read.
const std::pair<const char*, std::string> kValueFiles[] = {
    {"utf16-old", std::string("o\0l\0d\0", 6)},
    {"nul", std::string(1, '\0')},
    {"dashes", "--new-flag\n"},
    {"empty", ""},
};

// Gives every row a fresh temporary directory holding the value files, so rows share no files and
// can run in any order or side by side.
class Options : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/strindle-options-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        // The strings carry their lengths and the streams are binary, so zero bytes and the
        // newline reach the files unchanged.
        for (const auto& [name, bytes] : kValueFiles)
            std::ofstream(m_dir + "/" + name, std::ios::binary) << bytes;
        // One byte longer than a value file may be; a hole, so it takes no room.
        std::ofstream(m_dir + "/huge", std::ios::binary).close();
        // truncate needs an existing file, which is why the stream above creates and closes it
        // first. The size is 268435456 + 1 bytes, the smallest that must be refused as longer than
        // 256 MiB.
        ASSERT_EQ(truncate((m_dir + "/huge").c_str(), (256 << 20) + 1), 0);
    }
    void TearDown() override
    {
        for (const auto& [name, bytes] : kValueFiles)
            std::remove((m_dir + "/" + name).c_str());
        std::remove((m_dir + "/huge").c_str());
        // rmdir removes only an empty directory, so whatever SetUp creates has to be deleted
        // before this point. A new entry in kValueFiles is covered by the loop; a file made
        // separately, like "huge", needs its own line.
        rmdir(m_dir.c_str());
    }
    // Turns the first '@' anywhere in the argument into the directory and a slash, so it also
    // works behind an equals sign: "--replace-file=@dashes" keeps its flag and gains the full
    // path. A row therefore cannot pass a literal '@' as its first one.
    std::string Arg(std::string arg) const
    {
        if (const size_t at = arg.find('@'); at != std::string::npos)
            arg.replace(at, 1, m_dir + "/");
        return arg;
    }

    // Holds no trailing slash; the code that builds or searches for a path adds it.
    std::string m_dir;
};

TEST_P(Options, FillTheRecordOrNameTheError)
{
    // getopt_long takes element 0 as the program name and starts reading at element 1.
    std::vector<std::string> args{"strindle"};
    for (const std::string& a : GetParam().args)
        args.push_back(Arg(a));
    std::vector<char*> argv;
    // The pointers are taken in a second loop, once args has stopped growing. Another push_back
    // could move the strings and leave earlier pointers dangling. args must also stay alive and
    // unchanged during the parse.
    for (std::string& a : args)
        argv.push_back(a.data());
    // Ends the vector as main's argv ends. The count passed on comes from args, so it leaves this
    // null out.
    argv.push_back(nullptr);
    CStrindleCommandLineInfo info;
    posix::ParseOptions(static_cast<int>(args.size()), argv.data(), info);
    const Want& w = GetParam().want;
    std::string error(info.m_strUsageError);
    // The reverse of Arg: the directory's name differs on each run, so it is folded back to '@'
    // before comparing. An error quoting the path of "none" in that directory then reads '@none',
    // as the table has it.
    if (const size_t at = error.find(m_dir + "/"); at != std::string::npos)
        error.replace(at, m_dir.size() + 1, "@");
    // Compared for successful rows too, where "" is expected, so an unexpected refusal fails here
    // and prints its message.
    EXPECT_EQ(error, w.error);
    if (*w.error)
        return;
    // The record's flags are compared with FALSE first, so that any nonzero value counts as set.
    EXPECT_EQ(info.m_bSilent != FALSE, w.silent);
    EXPECT_EQ(info.m_bDryRun != FALSE, w.dryRun);
    EXPECT_EQ(info.m_strInputFile.View(), w.input);
    EXPECT_EQ(info.m_strFindString.View(), w.find);
    EXPECT_EQ(info.m_strReplaceString.View(), w.replace);
    EXPECT_EQ(info.m_strLogFile.View(), w.log);
    EXPECT_EQ(info.m_strOutputFile.View(), w.output);
    EXPECT_EQ(info.m_bShowHelp != FALSE, w.help);
    EXPECT_EQ(info.m_bShowVersion != FALSE, w.version);
}

const char* const kNoReplace = "-s needs the replacement (-r REPLACE or --replace-file FILE); -r '' deletes each match";

// Fields a row leaves out are still checked against their defaults. Some rows turn on
// getopt_long's rules: "--re" fits both --replace and --replace-file and is ambiguous, yet
// "--replace" is an exact match and wins. In "-f -- -1" the "--" is the value of -f, so "-1" is
// then read as an option and refused. A "-" becomes /dev/stdin after -i and /dev/stdout as the
// operand, but stays a plain dash after -r.
const Case kCases[] = {
    {"Full",
     {"-s", "-i", "in", "-f", "old", "-r", "new", "-l", "run.log", "out"},
     {.input = "in", .find = "old", .replace = "new", .log = "run.log", .output = "out"}},
    {"LongNames",
     {"--silent", "--input", "in", "--find=old", "--replace", "new", "--log=run.log", "out"},
     {.input = "in", .find = "old", .replace = "new", .log = "run.log", .output = "out"}},
    {"Abbreviated",
     {"--si", "--in=in", "--find", "a", "--replace", "b", "--l", "x.log", "out"},
     {.input = "in", .find = "a", .replace = "b", .log = "x.log", .output = "out"}},
    {"Clustered", {"-si", "in", "-fa", "-rb", "out"}, {.input = "in", .find = "a", .replace = "b", .output = "out"}},
    // Found 1: values that start with '-' follow their flags, any number of them.
    {"DashValues",
     {"-s", "-i", "in", "-f", "-1", "-r", "-2", "out"},
     {.input = "in", .find = "-1", .replace = "-2", .output = "out"}},
    {"DashDashValues",
     {"-s", "-i", "in", "-f", "--old-flag", "--replace", "--new-flag", "out"},
     {.input = "in", .find = "--old-flag", .replace = "--new-flag", .output = "out"}},
    {"DashDashAsAValue",
     {"-s", "-i", "in", "-f", "--", "-r", "-", "out"},
     {.input = "in", .find = "--", .replace = "-", .output = "out"}},
    {"OldDashDashHabitIsRefused",
     {"-s", "-i", "dash.txt", "-f", "--", "-1", "-r", "-2", "o.txt"},
     {.error = "unknown option '-1'"}},
    {"NamesThatStartWithADash",
     {"-s", "-i", "-e.txt", "-f", "a", "-r", "b", "--", "-e.out"},
     {.input = "-e.txt", .find = "a", .replace = "b", .output = "-e.out"}},
    {"OptionsAfterOutput",
     {"out", "-r", "b", "-s", "-f", "a", "-i", "in"},
     {.input = "in", .find = "a", .replace = "b", .output = "out"}},
    {"AfterDashDashAllIsOutput",
     {"-s", "-i", "in", "-f", "a", "-r", "b", "--", "-s"},
     {.input = "in", .find = "a", .replace = "b", .output = "-s"}},
    {"RepeatedOptionLastWins",
     {"-s", "-i", "in", "-f", "a", "-f", "c", "-r", "b", "out"},
     {.input = "in", .find = "c", .replace = "b", .output = "out"}},
    {"SecondOutputIsExtra",
     {"-s", "-i", "in", "-f", "a", "-r", "b", "out", "more"},
     {.error = "extra operand 'more': OUTPUT is the only name without a flag"}},
    {"SlashStartsAPath",
     {"-s", "-i", "/tmp/in", "-f", "/", "-r", "/S", "/tmp/out"},
     {.input = "/tmp/in", .find = "/", .replace = "/S", .output = "/tmp/out"}},
    // Found 2: unknown options are refused, and so is what the Windows program took.
    {"UnknownLong", {"-s", "-i", "in", "--fnd", "old", "-r", "new", "out"}, {.error = "unknown option '--fnd'"}},
    {"UnknownShortO", {"-s", "-i", "in", "-o", "out", "-f", "a", "-r", "b"}, {.error = "unknown option '-o'"}},
    {"UnknownShortX", {"-x"}, {.error = "unknown option '-x'"}},
    {"UnknownInCluster", {"-sx", "in"}, {.error = "unknown option '-x'"}},
    {"UpperCaseVersionFlag", {"-V"}, {.error = "unknown option '-V'"}},
    {"LowerCaseV", {"-v"}, {.error = "unknown option '-v'"}},
    {"CaseSensitive", {"-S", "-i", "in", "-f", "a", "-r", "b", "out"}, {.error = "unknown option '-S'"}},
    {"UpperCaseHelp", {"--HELP"}, {.error = "unknown option '--HELP'"}},
    {"RegServer", {"-RegServer"}, {.error = "unknown option '-R'"}},
    {"Ambiguous", {"--re", "x"}, {.error = "option '--re' is ambiguous"}},
    {"SwitchGivenAValue", {"--silent=yes"}, {.error = "option '--silent' takes no value"}},
    {"MissingValueShort", {"-s", "-i", "in", "out", "-f"}, {.error = "option -f needs a value"}},
    {"MissingValueLong", {"-s", "-i", "in", "out", "--log"}, {.error = "option --log needs a value"}},
    {"FirstErrorWins", {"-x", "--fnd"}, {.error = "unknown option '-x'"}},
    // Found 3: -r is required, and so is -f; an empty one is given.
    {"ForgottenReplace", {"-s", "-i", "in", "-f", "old", "out"}, {.error = kNoReplace}},
    {"ForgottenFind",
     {"-s", "-i", "in", "-r", "new", "out"},
     {.error = "-s needs the bytes to find (-f FIND or --find-file FILE)"}},
    {"EmptyReplaceDeletes",
     {"-s", "-i", "in", "-f", "old", "-r", "", "out"},
     {.input = "in", .find = "old", .output = "out"}},
    {"EmptyFindCopies",
     {"-s", "-i", "in", "-f", "", "-r", "x", "out"},
     {.input = "in", .replace = "x", .output = "out"}},
    // Found 4: a missing -s, input or output is one line.
    {"ForgottenSilent",
     {"-i", "in", "-f", "a", "-r", "b", "out"},
     {.error = "nothing to do: -s replaces, -n (a dry run) only counts"}},
    {"NoArguments", {}, {.error = "nothing to do: -s replaces, -n (a dry run) only counts"}},
    {"NoInput", {"-s", "-f", "a", "-r", "b", "out"}, {.error = "-s needs an input file (-i NAME)"}},
    {"NoOutput", {"-s", "-i", "in", "-f", "a", "-r", "b"}, {.error = "-s needs an output file name"}},
    {"EmptyOutput", {"-s", "-i", "in", "-f", "a", "-r", "b", ""}, {.error = "-s needs an output file name"}},
    {"Neither", {"-s"}, {.error = "-s needs an input file (-i NAME) and an output file name"}},
    // Found 5: '-' is a standard stream; a file named '-' is ./-.
    {"DashIsStandardInput",
     {"-s", "-i", "-", "-f", "a", "-r", "b", "out"},
     {.input = "/dev/stdin", .find = "a", .replace = "b", .output = "out"}},
    {"DashIsStandardOutput",
     {"-s", "-i", "in", "-f", "a", "-r", "b", "--", "-"},
     {.input = "in", .find = "a", .replace = "b", .output = "/dev/stdout"}},
    {"DashAsOperand",
     {"-", "-s", "-i", "./-", "-f", "a", "-r", "b"},
     {.input = "./-", .find = "a", .replace = "b", .output = "/dev/stdout"}},
    {"StandardInputReadOnce",
     {"-s", "-i", "-", "--find-file", "-", "-r", "b", "out"},
     {.error = "standard input ('-') can be read only once"}},
    {"LogIsNoStream",
     {"-s", "-i", "in", "-f", "a", "-r", "b", "-l", "-", "out"},
     {.error = "the log must be a file: -l ./- names one called '-'"}},
    // Found 6: a dry run, which needs neither OUTPUT nor -r, and writes no log.
    {"DryRun", {"-n", "-i", "in", "-f", "a"}, {.silent = false, .input = "in", .find = "a", .dryRun = true}},
    {"DryRunIgnoresOutput",
     {"--dry-run", "-i", "in", "-f", "a", "-r", "b", "out"},
     {.silent = false, .input = "in", .find = "a", .replace = "b", .output = "out", .dryRun = true}},
    {"DryRunWithLog",
     {"-n", "-i", "in", "-f", "a", "-l", "run.log"},
     {.error = "-n writes no log: -l cannot go with it"}},
    {"DryRunWithSilent",
     {"-n", "-s", "-i", "in", "-f", "a", "-r", "b", "out"},
     {.error = "-s and -n exclude each other"}},
    {"DryRunWithoutFind", {"-n", "-i", "in"}, {.error = "-n needs the bytes to find (-f FIND or --find-file FILE)"}},
    {"DryRunWithoutInput", {"-n", "-f", "a"}, {.error = "-n needs an input file (-i NAME)"}},
    // Found 7: any byte, zero bytes too, from a file.
    {"FindFromFile",
     {"-s", "-i", "in", "--find-file", "@utf16-old", "--replace-file=@dashes", "out"},
     {.input = "in", .find = "o\0l\0d\0"sv, .replace = "--new-flag\n", .output = "out"}},
    {"ZeroByte",
     {"-n", "-i", "in", "--find-f", "@nul"},
     {.silent = false, .input = "in", .find = "\0"sv, .dryRun = true}},
    {"EmptyFile",
     {"-s", "-i", "in", "-f", "a", "--replace-file", "@empty", "out"},
     {.input = "in", .find = "a", .output = "out"}},
    {"LaterFlagWins",
     {"-s", "-i", "in", "--find-file", "@nul", "-f", "x", "-r", "y", "out"},
     {.input = "in", .find = "x", .replace = "y", .output = "out"}},
    {"MissingValueFile",
     {"-s", "-i", "in", "-f", "a", "--replace-file", "@none", "out"},
     {.error = "cannot read --replace-file '@none': No such file or directory"}},
    {"ValueFileTooLong",
     {"-s", "-i", "in", "-f", "a", "--replace-file", "@huge", "out"},
     {.error = "--replace-file '@huge' is longer than 256 MiB"}},
    {"DirectoryAsValueFile",
     {"-s", "-i", "in", "--find-file", "/", "-r", "b", "out"},
     {.error = "cannot read --find-file '/': Is a directory"}},
    // Help and version end the reading, as GNU tools do: what follows is not judged.
    {"Help", {"-h"}, {.silent = false, .help = true}},
    {"QuestionMark", {"-?", "--fnd"}, {.silent = false, .help = true}},
    {"HelpAbbreviated", {"--he"}, {.silent = false, .help = true}},
    {"Version", {"--version", "-x"}, {.silent = false, .version = true}},
    {"ErrorBeforeHelp", {"-x", "--help"}, {.error = "unknown option '-x'"}},
};

// Makes one test per row and names it after the row instead of its index, so a failure points at
// its entry and a filter can pick it.
INSTANTIATE_TEST_SUITE_P(Table, Options, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The reading starts afresh each time: getopt_long's place from one parse is not the next's, and
// POSIXLY_CORRECT is read again.
TEST(OptionsState, EachParseReadsFromTheFirstArgument)
{
    // "-sfa" is -s followed by -f with the value "a", so the parse also has to leave a cluster
    // cleanly. The strings live outside the loop and serve both rounds.
    std::string a[] = {"strindle", "-sfa", "-rb", "-i", "in", "out"};
    for (int round = 0; round < 2; ++round) {
        // Rebuilt each round because getopt_long may reorder the pointers, and the second parse
        // should get the same order as the first.
        std::vector<char*> argv;
        for (std::string& s : a)
            argv.push_back(s.data());
        // A new record per round, so values left by the first parse cannot satisfy the second
        // round's checks. Had the second parse gone on from where the first stopped, it would find
        // no arguments left and these names would be empty.
        CStrindleCommandLineInfo info;
        posix::ParseOptions(static_cast<int>(argv.size()), argv.data(), info);
        EXPECT_STREQ(info.m_strUsageError, "");
        EXPECT_STREQ(info.m_strInputFile, "in");
        EXPECT_STREQ(info.m_strOutputFile, "out");
    }
}

// With the variable set, options end at the first operand: "out" is OUTPUT and "-l" becomes a
// second operand. Without it, GNU getopt_long goes on past "out" and reads "-l run.log" as the log
// option.
TEST(OptionsState, PosixlyCorrectEndsOptionsAtOutput)
{
    std::string a[] = {"strindle", "-s", "-i", "in", "-f", "a", "-r", "b", "out", "-l", "run.log"};
    const char* was = std::getenv("POSIXLY_CORRECT");
    // Set first, then unset: the second round passes only if the variable is looked up again for
    // each parse. The loop also ends with it unset, so a variable that was absent at the start
    // needs no further step.
    for (bool posixly : {true, false}) {
        if (posixly)
            setenv("POSIXLY_CORRECT", "1", 1);
        else
            unsetenv("POSIXLY_CORRECT");
        std::vector<char*> argv;
        for (std::string& s : a)
            argv.push_back(s.data());
        CStrindleCommandLineInfo info;
        posix::ParseOptions(static_cast<int>(argv.size()), argv.data(), info);
        EXPECT_STREQ(info.m_strUsageError, posixly ? "extra operand '-l': OUTPUT is the only name without a flag" : "");
        // In the first round "-l" was never read as an option, so the log name stays empty.
        EXPECT_STREQ(info.m_strLogFile, posixly ? "" : "run.log");
    }
    if (was)
        setenv("POSIXLY_CORRECT", was, 1);
}

}   // namespace
