// Another user swapping names while a run is held at one of its steps: the run writes only the
// file it looked up, or nothing, and never follows what was swapped in.
#include "Folder.h"
#include "ReplaceJob.h"
#include "SysFaults.h"
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using fault::Call;
using fault::Fault;
using fault::Role;

namespace {

using Files = std::map<std::string, std::string>;

// The output's name becomes a link to a file the run must never write.
void OutputBecomesALink()
{
    fs::rename("sub/out.txt", "moved.txt");
    fs::create_symlink("../victim.txt", "sub/out.txt");
}

// The output's directory becomes a link to another directory.
void FolderBecomesALink()
{
    fs::rename("sub", "moved");
    fs::create_symlink("elsewhere", "sub");
}

struct Case
{
    const char* name;
    bool outputExists;
    std::vector<Fault> faults;   // the held step first, with the swap as its hold
    int result;
    Files after;
};

const Files kMovedUnchanged = {{"moved.txt", "earlier"}, {"sub/out.txt", "-> ../victim.txt"}};

const Case kCases[] = {
    // Swapped before the output is opened for writing: the link is not followed.
    {"OutputSwappedBeforeItIsOpened",
     true,
     {{.call = Call::open, .role = Role::target, .hold = OutputBecomesALink}},
     CReplaceJob::resultOutputOpen,
     kMovedUnchanged},
    // Swapped while the content is written: the new content replaces the link, not its target.
    {"OutputSwappedWhileWritten",
     true,
     {{.call = Call::write, .role = Role::temp, .hold = OutputBecomesALink}},
     CReplaceJob::resultDone,
     {{"moved.txt", "earlier"}, {"sub/out.txt", "aBc"}}},
    // Swapped just before a rename that the name refuses: the content goes into the file that was
    // looked up, wherever its name now is.
    {"OutputSwappedBeforeARefusedRename",
     true,
     {{.call = Call::rename, .role = Role::temp, .hold = OutputBecomesALink}, {Call::rename, Role::temp, EPERM}},
     CReplaceJob::resultDone,
     {{"moved.txt", "aBc"}, {"sub/out.txt", "-> ../victim.txt"}}},
    // No temporary file can be made and the new name is taken by a link meanwhile: not followed.
    {"NewOutputSquattedBeforeTheDirectWrite",
     false,
     {{Call::open, Role::temp, ENOSPC},
      {.call = Call::open, .role = Role::target, .hold = [] { fs::create_symlink("../victim.txt", "sub/out.txt"); }}},
     CReplaceJob::resultOutputOpen,
     {{"sub/out.txt", "-> ../victim.txt"}}},
    // The directory itself is swapped: the run goes on in the directory it looked up.
    {"FolderSwappedWhileWritten",
     true,
     {{.call = Call::write, .role = Role::temp, .hold = FolderBecomesALink}},
     CReplaceJob::resultDone,
     {{"moved/out.txt", "aBc"}, {"sub", "-> elsewhere"}}},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class Swapped : public testing::TestWithParam<Case>
{};

TEST_P(Swapped, WritesOnlyWhatWasLookedUp)
{
    const Case& c = GetParam();
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("victim.txt", "must stay");
    fault::Write("elsewhere/keep.txt", "must stay");
    if (c.outputExists)
        fault::Write("sub/out.txt", "earlier");
    else
        fs::create_directories("sub");
    int result;
    std::vector<int> fired;
    {
        fault::Injector injector("in.txt", "sub/out.txt", "", c.faults);
        CReplaceJob job;
        result = job.Run({.strInputFile = "in.txt",
                          .strOutputFile = "sub/out.txt",
                          .strReplaceString = "B",
                          .strFindString = "b",
                          .strLogFile = ""});
        fired = injector.Fired();
    }
    EXPECT_GT(fired[0], 0) << "the step was never reached";
    EXPECT_EQ(result, c.result);
    Files want = c.after;
    want["in.txt"] = "abc";
    want["victim.txt"] = "must stay";
    want["elsewhere/keep.txt"] = "must stay";
    EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Swapped, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}   // namespace
