// The backup's name: only the program's own backup is called one and refuses a later run; what else
// is at that name is in the way; a finished backup or a temporary file left is said; backups the
// output's directory refuses are kept, private, in the spare directory and found there again.
#include "WriteInto.h"
#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {

// Only the program's own backup is called one. Anything else at its name (a file of the caller's
// without the mark, one with more access than the output, a symlink, a FIFO, a directory, a file
// with another link) is said to be in the way, with no advice to restore from it, and left as it
// is; it refuses only the write into the output. A run that needs no backup goes on.
TEST(WriteInto, OnlyItsOwnBackupIsCalledABackup)
{
    struct Row
    {
        const char* name;
        std::function<void()> plant;
        bool earlier;   // said to be perhaps a backup from an earlier version
    };
    const Row rows[] = {
        {"UnmarkedFile", [] { fault::Write(kBackup, "an earlier version's backup"); }, true},
        {"WiderThanTheOutput",
         [] {
             fault::Write(kBackup, "x");
             chmod(kBackup, 0666);
         },
         false},
        {"Symlink", [] { fs::create_symlink("out.txt", kBackup); }, false},
        {"Fifo", [] { ASSERT_EQ(mkfifo(kBackup, 0600), 0); }, false},
        {"Directory", [] { fs::create_directories(kBackup); }, false},
        {"HardLink",
         [] {
             fault::Write("victim.txt", "secret");
             fs::create_hard_link("victim.txt", kBackup);
         },
         false},
    };
    for (const Row& row : rows)
        for (const bool writeInto : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (writeInto ? " written into" : " replaced"));
            fault::CurrentDirectory folder;
            WriteFiles();
            chmod("sub/out.txt", 0644);
            row.plant();
            const Files before = fault::Snapshot();
            const fs::file_type type = fs::symlink_status(kBackup).type();
            testing::internal::CaptureStderr();
            const int result = writeInto ? RunWith({kRefusedRename}) : RunWith({});
            const std::string said = testing::internal::GetCapturedStderr();
            Files want = before;
            if (!writeInto)
                want["sub/out.txt"] = kNew;
            EXPECT_EQ(result, writeInto ? CReplaceJob::resultOutputOpen : CReplaceJob::resultDone);
            EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
            EXPECT_EQ(fs::symlink_status(kBackup).type(), type);
            EXPECT_NE(said.find("a file named like a backup is in the way: 'sub/out.txt.strindle-backup'"),
                      std::string::npos)
                << said;
            EXPECT_EQ(said.find("cat "), std::string::npos) << said;
            EXPECT_EQ(said.find("earlier version") != std::string::npos, row.earlier) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), writeInto ? 2 : 1) << said;
        }
}

// A backup that cannot be removed after a write that finished is said, the output complete and the
// result 0; it is marked finished first, so a later run says so, goes on, and replaces it with its
// own backup where it needs one.
TEST(WriteInto, FinishedBackupLeftIsSaidAndReplaced)
{
    for (const bool attributes : {true, false}) {
        SCOPED_TRACE(attributes ? "marked by an attribute" : "marked by its time");
        fault::CurrentDirectory folder;
        WriteFiles();
        std::vector<Fault> faults{kRefusedRename, {Call::unlink, Role::backup, EIO}};
        if (!attributes)
            faults.push_back({.call = Call::setxattr, .role = Role::backup, .err = EOPNOTSUPP, .times = 0});
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunWith(faults), CReplaceJob::resultDone);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("strindle: cannot remove 'sub/out.txt.strindle-backup', the backup of output "
                            "'sub/out.txt', no longer needed: the output is complete; remove the backup\n"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(fault::Read("sub/out.txt") == kNew);
        ASSERT_TRUE(fault::Read(kBackup) == kOld);

        // The next run, into the same output: it goes on, and its own backup takes that name.
        fault::Write("in.txt", kOld);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunWith(faults.size() > 2 ? std::vector<Fault>{kRefusedRename, faults[2]}
                                            : std::vector<Fault>{kRefusedRename}),
                  CReplaceJob::resultDone);
        said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("strindle: found 'sub/out.txt.strindle-backup', the backup of a finished write into "
                            "output 'sub/out.txt': a finished backup is left; remove it\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("cat "), std::string::npos) << said;
        EXPECT_EQ(fault::Differences({{"in.txt", kOld}, {"sub/out.txt", Text(3 * kMiB / 2, 'o')}}, fault::Snapshot()),
                  "");
    }
}

// The named temporary file that cannot be removed once the write into the output is done is said,
// the output complete and the result 0.
TEST(WriteInto, TemporaryFileLeftIsSaid)
{
    fault::CurrentDirectory folder;
    WriteFiles();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunWith({kRefusedRename, {Call::unlink, Role::temp, EIO}}), CReplaceJob::resultDone);
    const std::string said = testing::internal::GetCapturedStderr();
    const Files after = fault::Snapshot();
    const std::vector<std::string> temps = TemporaryNames(after);
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_NE(said.find("strindle: cannot remove '" + temps[0] +
                        "', the temporary file of output 'sub/out.txt', no "
                        "longer needed: the output is complete; remove it\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(fault::Read("sub/out.txt") == kNew);
}

// A log given the backup's name blocks nothing but the write into the output.
TEST(WriteInto, LogNamedLikeTheBackup)
{
    for (const bool writeInto : {false, true}) {
        SCOPED_TRACE(writeInto ? "written into" : "replaced");
        fault::CurrentDirectory folder;
        WriteFiles();
        int result;
        {
            fault::Injector injector("in.txt", "sub/out.txt", kBackup,
                                     writeInto ? std::vector<Fault>{kRefusedRename} : std::vector<Fault>{});
            CReplaceJob job;
            testing::internal::CaptureStderr();
            result = job.Run({.strInputFile = "in.txt",
                              .strOutputFile = "sub/out.txt",
                              .strReplaceString = "B",
                              .strFindString = "b",
                              .strLogFile = kBackup});
            testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(result, writeInto ? CReplaceJob::resultOutputOpen : CReplaceJob::resultDone);
        EXPECT_TRUE(fault::Read("sub/out.txt") == (writeInto ? kOld : kNew));
        EXPECT_NE(fault::Read(kBackup).find(writeInto ? "ERROR=Failed to open file [sub/out.txt]" : "Replace count ="),
                  std::string::npos)
            << fault::Read(kBackup);
    }
}

// A backup that the output's directory refuses goes to a directory of the caller's own in the spare
// directory, 0700, checked by each run before it is used; after a killed run, a later run on that
// output finds it there by its mark, refuses the output and names it. A directory of that name that
// is not the caller's own, private one is never used.
TEST(WriteInto, SpareBackupIsPrivateAndFoundAgain)
{
    fault::CurrentDirectory folder;
    WriteFiles();
    fs::create_directories("spare");
    const Fault refusedBeside = {Call::open, Role::backup, EACCES};
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        fault::Injector injector("in.txt", "sub/out.txt", "",
                                 {kRefusedRename,
                                  refusedBeside,
                                  {.call = Call::write, .role = Role::target, .hold = [] { raise(SIGKILL); }}});
        injector.RedirectSpareFolder(folder.Path() + "/spare");
        RunJob();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    struct stat dir
    {};
    ASSERT_EQ(lstat(PrivateSpare().c_str(), &dir), 0) << "no private directory";
    EXPECT_TRUE(S_ISDIR(dir.st_mode));
    EXPECT_EQ(dir.st_mode & 07777, 0700u);
    EXPECT_EQ(dir.st_uid, geteuid());
    const std::vector<std::string> left = BackupNames(fault::Snapshot());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(PrivateSpare() + "/out.txt.strindle-backup-", 0), 0u) << left[0];
    EXPECT_TRUE(fault::Read(left[0]) == kOld);

    // Found again, by a run that would not even need a backup.
    for (const bool writeInto : {false, true}) {
        testing::internal::CaptureStderr();
        int result;
        {
            fault::Injector injector("in.txt", "sub/out.txt", "",
                                     writeInto ? std::vector<Fault>{kRefusedRename} : std::vector<Fault>{});
            injector.RedirectSpareFolder(folder.Path() + "/spare");
            result = RunJob();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, CReplaceJob::resultOutputOpen);
        EXPECT_NE(said.find("found '/var/tmp/" + left[0].substr(std::strlen("spare/")) +
                            "', the backup of an unfinished write into output 'sub/out.txt'"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(fault::Read("sub/out.txt") == kOld);
    }
}

TEST(WriteInto, SpareDirectoryNotPrivateIsNotUsed)
{
    for (const unsigned mode : {0755u, 0770u}) {
        SCOPED_TRACE(mode);
        fault::CurrentDirectory folder;
        WriteFiles();
        fs::create_directories(PrivateSpare());
        chmod(PrivateSpare().c_str(), mode);
        testing::internal::CaptureStderr();
        int result;
        {
            fault::Injector injector("in.txt", "sub/out.txt", "", {kRefusedRename, {Call::open, Role::backup, EACCES}});
            injector.RedirectSpareFolder(folder.Path() + "/spare");
            result = RunJob();
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, CReplaceJob::resultOutputOpen);
        EXPECT_TRUE(fault::Read("sub/out.txt") == kOld);
        EXPECT_EQ(BackupNames(fault::Snapshot()), std::vector<std::string>{});
    }
}

}   // namespace
