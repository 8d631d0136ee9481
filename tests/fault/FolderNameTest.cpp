// A directory where a file belongs, with real directories: the run ends with its result code and
// nothing replaced. An output or input that is a directory, and a missing output directory, are
// cases of the end-to-end table (SilentRun); here, the output a link to a directory.
#include "Folder.h"
#include "../support/RunLog.h"
#include "ReplaceJob.h"
#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(FolderName, OutputLinkedToAFolderEndsTheRunWithNothingReplaced)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier output");
    fault::Write("sub/keep.txt", "kept");
    std::filesystem::create_directory_symlink("sub", "link");
    const auto before = fault::Snapshot();
    CReplaceJob job;
    EXPECT_EQ(job.Run({.strInputFile = "in.txt",
                       .strOutputFile = "link",
                       .strReplaceString = "B",
                       .strFindString = "b",
                       .strLogFile = "run.log"}),
              CReplaceJob::resultOutputOpen);
    auto after = fault::Snapshot();
    EXPECT_EQ(LastLine(after["run.log"]), "ERROR=Failed to open file [link]");
    after.erase("run.log");
    EXPECT_EQ(fault::Differences(before, after), "");
}

}   // namespace
