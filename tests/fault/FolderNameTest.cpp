// Folders where files belong, with real folders: the result code of the run and nothing replaced.
#include "Folder.h"
#include "../support/RunLog.h"
#include "ReplaceJob.h"
#include <filesystem>
#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    const char* input;
    const char* output;
    int result;
    const char* lastLine;
};

const Case kCases[] = {
    {"OutputIsAFolder", "in.txt", "sub", CReplaceJob::resultOutputOpen, "ERROR=Failed to open file [sub]"},
    {"OutputIsALinkToAFolder", "in.txt", "link", CReplaceJob::resultOutputOpen, "ERROR=Failed to open file [link]"},
    {"OutputFolderMissing", "in.txt", "nodir/out.txt", CReplaceJob::resultOutputOpen,
     "ERROR=Failed to open file [nodir/out.txt]"},
    {"InputIsAFolder", "sub", "out.txt", CReplaceJob::resultInputOpen, "ERROR=Failed to open file [sub]"},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class FolderName : public testing::TestWithParam<Case> {};

TEST_P(FolderName, EndsTheRunWithNothingReplaced)
{
    const Case& c = GetParam();
    fault::CurrentFolder folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier output");
    fault::Write("sub/keep.txt", "kept");
    std::filesystem::create_directory_symlink("sub", "link");
    const auto before = fault::Snapshot();
    CReplaceJob job;
    EXPECT_EQ(job.Run({.strInputFile = c.input, .strOutputFile = c.output, .strReplaceString = "B",
                       .strFindString = "b", .strLogFile = "run.log"}), c.result);
    auto after = fault::Snapshot();
    EXPECT_EQ(LastLine(after["run.log"]), c.lastLine);
    after.erase("run.log");
    EXPECT_EQ(fault::Differences(before, after), "");
}

INSTANTIATE_TEST_SUITE_P(Table, FolderName, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
