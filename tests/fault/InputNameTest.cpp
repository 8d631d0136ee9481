// The input's name swapped by another user between its lookup and its open: the run reads only
// the file it looked up, or nothing, and never follows what was swapped in.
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

// One way to swap the input: swap runs while the open is held, and after is the whole directory
// expected at the end, so a stray out.txt fails the row too.
struct Case
{
    const char* name;
    void (*swap)();
    Files after;
};

// Both swapped-in contents hold a "b", as "abc" does, so a run that read the wrong file would find
// a match to replace.
const Case kCases[] = {
    {"SwappedForALink",
     [] {
         fs::rename("in.txt", "moved.txt");
         fs::create_symlink("victim.txt", "in.txt");
     },
     {{"moved.txt", "abc"}, {"in.txt", "-> victim.txt"}, {"victim.txt", "must stay: b"}}},
    {"SwappedForAnotherFile",
     [] {
         // The rename comes first: writing over in.txt would keep the same inode, whereas this
         // puts a different file under the name.
         fs::rename("in.txt", "moved.txt");
         fault::Write("in.txt", "another: b");
     },
     {{"moved.txt", "abc"}, {"in.txt", "another: b"}, {"victim.txt", "must stay: b"}}},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class InputSwapped : public testing::TestWithParam<Case>
{};

TEST_P(InputSwapped, IsNotRead)
{
    const Case& c = GetParam();
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("victim.txt", "must stay: b");
    int result;
    std::vector<int> fired;
    {
        fault::Injector injector("in.txt", "out.txt", "", {{.call = Call::open, .role = Role::input, .hold = c.swap}});
        CReplaceJob job;
        result = job.Run({.strInputFile = "in.txt",
                          .strOutputFile = "out.txt",
                          .strReplaceString = "B",
                          .strFindString = "b",
                          .strLogFile = ""});
        // Copied out while the injector lives; it is gone before the snapshot opens files.
        fired = injector.Fired();
    }
    // Entry 0 belongs to the only fault in the list. At zero the swap never ran, and the result
    // below would say nothing about it.
    EXPECT_GT(fired[0], 0) << "the step was never reached";
    EXPECT_EQ(result, CReplaceJob::resultInputOpen);
    EXPECT_EQ(fault::Differences(c.after, fault::Snapshot()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, InputSwapped, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}   // namespace
