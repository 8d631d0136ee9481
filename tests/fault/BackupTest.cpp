// The write into an existing output that cannot take a new file: its old content is in a named,
// synced backup before the first byte goes in, a signal waits for the write (or the restore) to
// end, a killed run leaves the backup whole, and a later run refuses to touch that output.
#include "Folder.h"
#include "ReplaceJob.h"
#include "SysFaults.h"
#include "WriteInto.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A handled signal waits until the output, or the restored output, is on disk and the backup is
// gone, says so, then ends the run with that signal.
TEST(WriteInto, HandledSignalsWaitForTheWriteToEnd)
{
    for (const Step& step : kSteps)
        for (const int sig : kHandled) {
            SCOPED_TRACE(std::string(step.name) + " " + sigabbrev_np(sig));
            fault::CurrentDirectory folder;
            WriteFiles();
            const Killed k = RunKilledAt(step, sig);
            EXPECT_TRUE(WIFSIGNALED(k.status) && WTERMSIG(k.status) == sig) << "status " << k.status;
            EXPECT_NE(k.stderrText.find("strindle: signal received; finishing the write into the output first\n"),
                      std::string::npos)
                << k.stderrText;
            const Files want{{"in.txt", kInput}, {"sub/out.txt", step.restores ? kOld : kNew}};
            EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
        }
}

// SIGKILL, which nothing can hold: the backup stays, complete, no temporary file stays, and a
// later run recognises it by its mark (an extended attribute, or where the file system keeps none,
// its modification time) and refuses to touch the output, naming the backup.
TEST(WriteInto, KilledRunLeavesTheBackupAndALaterRunRefuses)
{
    for (const bool attributes : {true, false})
        for (Step step : kSteps) {
            SCOPED_TRACE(std::string(step.name) + (attributes ? "" : " without extended attributes"));
            if (!attributes)
                step.faults.insert(step.faults.begin(),
                                   {.call = Call::setxattr, .role = Role::backup, .err = EOPNOTSUPP, .times = 0});
            fault::CurrentDirectory folder;
            WriteFiles();
            const Killed k = RunKilledAt(step, SIGKILL);
            EXPECT_TRUE(WIFSIGNALED(k.status) && WTERMSIG(k.status) == SIGKILL) << "status " << k.status;
            Files after = fault::Snapshot();
            ASSERT_TRUE(after.count(kBackup)) << "no backup";
            EXPECT_TRUE(after[kBackup] == kOld) << "the backup is not the old content";
            EXPECT_EQ(TemporaryNames(after), std::vector<std::string>{});

            testing::internal::CaptureStderr();
            EXPECT_EQ(RunWith({}), CReplaceJob::resultOutputOpen);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(
                said.find("found 'sub/out.txt.strindle-backup', the backup of an unfinished write into output "
                          "'sub/out.txt': output unchanged; check the output first, and only if it is damaged put "
                          "the old content back with: cat 'sub/out.txt.strindle-backup' > 'sub/out.txt'; then remove "
                          "the backup\n"),
                std::string::npos)
                << said;
            EXPECT_EQ(fault::Differences(after, fault::Snapshot()), "");
        }
}

// Where the backup is while it is made: unnamed where the file system has such files, else under a
// temporary name; only once whole and on disk does it take its own name.
struct BackupStep
{
    const char* name;
    std::vector<Fault> faults;   // besides the refused rename; the last one brings the signal
    bool held;                   // the signal comes once the backup is on disk: the write goes on first
};

const Fault kNoUnnamedBackup = {Call::open, Role::backup, EOPNOTSUPP};

const BackupStep kBackupSteps[] = {
    {"Created", {{.call = Call::open, .role = Role::backup}}, false},
    {"Copied", {{.call = Call::write, .role = Role::backup}}, false},
    {"Synced", {{.call = Call::fsync, .role = Role::backup}}, true},
    {"CreatedUnderATemporaryName", {kNoUnnamedBackup, {.call = Call::open, .role = Role::backup}}, false},
    {"CopiedUnderATemporaryName", {kNoUnnamedBackup, {.call = Call::write, .role = Role::backup}}, false},
};

// A run stopped while its backup is made, by any signal, leaves nothing under the backup's name
// (SIGKILL at most a file under a temporary name, where the file system has no unnamed files), and
// a later run goes on. A signal that comes once the backup is on disk waits for the write.
TEST(WriteInto, BackupIsNamedOnlyOnceWholeAndSynced)
{
    for (const BackupStep& step : kBackupSteps)
        for (const int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(step.name) + " " + sigabbrev_np(sig));
            fault::CurrentDirectory folder;
            WriteFiles();
            fs::create_directories("spare");
            const Killed k = RunKilledAt({step.name, step.faults, false}, sig);
            EXPECT_TRUE(WIFSIGNALED(k.status) && WTERMSIG(k.status) == sig) << "status " << k.status;
            const bool written = step.held && sig != SIGKILL;
            const Files after = fault::Snapshot();
            EXPECT_EQ(fault::Read("sub/out.txt") == (written ? kNew : kOld), true) << "the output is neither";
            EXPECT_EQ(after.count(kBackup), 0u) << "a backup is named before it is whole";
            if (sig != SIGKILL || std::string(step.name).find("Temporary") == std::string::npos) {
                EXPECT_EQ(BackupNames(after), std::vector<std::string>{});
            }
            EXPECT_EQ(TemporaryNames(after), std::vector<std::string>{});
            // Nothing blocks the next run.
            EXPECT_EQ(RunWith({kRefusedRename}), CReplaceJob::resultDone);
            EXPECT_TRUE(fault::Read("sub/out.txt") == kNew);
        }
}

// The backup takes its name without replacing anything there, after its content is synced, and
// its directory is synced after.
TEST(WriteInto, BackupIsNamedAfterItsSyncAndBeforeTheFirstWrite)
{
    std::vector<std::string> trace;
    Files atSync;
    fault::CurrentDirectory folder;
    WriteFiles();
    {
        fault::Injector injector(
            "in.txt", "sub/out.txt", "",
            {kRefusedRename, {.call = Call::fsync, .role = Role::backup, .hold = [&] { atSync = fault::Snapshot(); }}});
        EXPECT_EQ(RunJob(), CReplaceJob::resultDone);
        trace = injector.Trace();
    }
    EXPECT_EQ(BackupNames(atSync), std::vector<std::string>{}) << "the backup has a name before it is on disk";
    const auto at = [&](const std::string& line) {
        return std::find(trace.begin(), trace.end(), line) - trace.begin();
    };
    EXPECT_LT(at("fsync backup"), at("link backup"));
    const long folderSynced =
        std::find(trace.begin() + at("link backup"), trace.end(), "fsync directory") - trace.begin();
    EXPECT_LT(folderSynced, at("fsync target"));
}

// The output written into is never cut before the write: its room is taken first, the new content
// goes over the old from the start, and the file is cut at the end only where the new content is
// shorter; the restore goes the same way.
TEST(WriteInto, OverwrittenFromTheStartAndCutOnlyAtTheEnd)
{
    struct Row
    {
        const char* name;
        unsigned oldSize;
        bool restores;   // the second write fails and the old content is put back
    };
    const Row rows[] = {
        {"Grows", kMiB, false},
        {"Shrinks", 2 * kMiB, false},
        {"RestoredAfterGrowing", kMiB, true},
        {"RestoredAfterShrinking", 2 * kMiB, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fault::CurrentDirectory folder;
        const std::string old = Text(row.oldSize, 'o');
        fault::Write("in.txt", kInput);
        fault::Write("sub/out.txt", old);
        std::vector<off_t> sizes;
        const auto size = [&] {
            struct stat st
            {};
            stat("sub/out.txt", &st);
            sizes.push_back(st.st_size);
        };
        std::vector<Fault> faults{kRefusedRename,
                                  {.call = Call::write, .role = Role::target, .times = 0, .hold = size}};
        if (row.restores)
            faults.push_back({.call = Call::write, .role = Role::target, .err = ENOSPC, .nth = 2});
        testing::internal::CaptureStderr();
        const int result = RunWith(faults);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, row.restores ? CReplaceJob::resultOutputWrite : CReplaceJob::resultDone);
        EXPECT_EQ(
            fault::Differences({{"in.txt", kInput}, {"sub/out.txt", row.restores ? old : kNew}}, fault::Snapshot()),
            "");
        ASSERT_FALSE(sizes.empty());
        for (const off_t s : sizes)
            EXPECT_GE(s, static_cast<off_t>(old.size())) << "the output was cut before a write";
    }
}

struct Case
{
    const char* name;
    std::vector<Fault> faults;   // besides the refused rename
    int result;
    std::string output;   // the output's content afterwards
    bool backupStays;     // the old content could not be put back: the backup is left
};

const Case kCases[] = {
    // The write into the output goes through; the backup goes again.
    {"Written", {}, CReplaceJob::resultDone, kNew, false},
    // No backup, no write into the output: a full disk, a directory that refuses it and the
    // spare directory too, a backup that cannot be made durable.
    {"DiskFullAtTheBackup", {{Call::write, Role::backup, ENOSPC}}, CReplaceJob::resultOutputOpen, kOld, false},
    {"BackupNowhere",
     {{.call = Call::open, .role = Role::backup, .err = EACCES, .times = 0}},
     CReplaceJob::resultOutputOpen,
     kOld,
     false},
    {"BackupNotDurable", {{Call::fsync, Role::backup, EIO}}, CReplaceJob::resultOutputOpen, kOld, false},
    // The backup's own steps after its copy: its mark, its name.
    {"BackupNotMarked", {{Call::setxattr, Role::backup, EIO}}, CReplaceJob::resultOutputOpen, kOld, false},
    {"BackupNotMarkedByItsTime",
     {{.call = Call::setxattr, .role = Role::backup, .err = EOPNOTSUPP, .times = 0},
      {Call::setTimes, Role::backup, EIO}},
     CReplaceJob::resultOutputOpen,
     kOld,
     false},
    {"BackupNotNamed", {{Call::link, Role::backup, EIO}}, CReplaceJob::resultOutputOpen, kOld, false},
    {"BackupNameTakenMeanwhile", {{Call::link, Role::backup, EEXIST}}, CReplaceJob::resultOutputOpen, kOld, false},
    {"FolderNotDurable",
     {{.call = Call::fsync, .role = Role::directory, .err = EIO, .times = 0}},
     CReplaceJob::resultOutputOpen,
     kOld,
     false},
    // A failed write is undone from the backup, which then goes.
    {"DiskFullMidWrite", {{Call::write, Role::target, ENOSPC, 2}}, CReplaceJob::resultOutputWrite, kOld, false},
    {"OutputNotDurable", {{Call::fsync, Role::target, EIO}}, CReplaceJob::resultOutputWrite, kOld, false},
    // Where the old content cannot be put back, the backup stays.
    // The write and the restore each overwrite the output from its start: what the write got in
    // stays, over the old content, which is never cut first.
    {"RestoreFails",
     {{.call = Call::write, .role = Role::target, .err = ENOSPC, .after = kMiB + 5}},
     CReplaceJob::resultOutputWrite,
     kNew.substr(0, kMiB + 5) + kOld.substr(kMiB + 5),
     true},
    // A write that fails before any byte of the output changed leaves nothing to put back: the
    // backup goes, even where nothing could be written back either.
    {"NothingWritten",
     {{.call = Call::write, .role = Role::target, .err = EIO, .times = 0}},
     CReplaceJob::resultOutputWrite,
     kOld,
     false},
    // No room for the new content: nothing was written, nothing is put back.
    {"NoRoom", {{Call::reserve, Role::target, ENOSPC}}, CReplaceJob::resultOutputWrite, kOld, false},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class WriteIntoFails : public testing::TestWithParam<Case>
{};

TEST_P(WriteIntoFails, LosesNothing)
{
    const Case& c = GetParam();
    fault::CurrentDirectory folder;
    WriteFiles();
    fs::create_directories("spare");
    std::vector<Fault> faults{kRefusedRename};
    faults.insert(faults.end(), c.faults.begin(), c.faults.end());
    const int descriptors = fault::OpenDescriptors();
    testing::internal::CaptureStderr();
    int result;
    {
        fault::Injector injector("in.txt", "sub/out.txt", "", faults);
        injector.RedirectSpareFolder(folder.Path() + "/spare");
        result = RunJob();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(fault::OpenDescriptors(), descriptors) << "a descriptor was left open";
    Files want{{"in.txt", kInput}, {"sub/out.txt", c.output}};
    if (c.backupStays) {
        want[kBackup] = kOld;
        EXPECT_NE(said.find("the old content of output 'sub/out.txt' is kept in 'sub/out.txt.strindle-backup'; "
                            "put it back with: cat 'sub/out.txt.strindle-backup' > 'sub/out.txt'"),
                  std::string::npos)
            << said;
    }
    const Files after = fault::Snapshot();
    if (c.result == CReplaceJob::resultOutputOpen) {
        EXPECT_NE(said.find("cannot keep a backup of output 'sub/out.txt'"), std::string::npos) << said;
        EXPECT_NE(said.find("it is not written into without one; output unchanged; write the new content to a new "
                            "file elsewhere"),
                  std::string::npos)
            << said;
    }
    EXPECT_EQ(fault::Differences(want, after), "");
}

INSTANTIATE_TEST_SUITE_P(Table, WriteIntoFails, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The backup's name is said before the first byte goes in, where it is complete and synced; a
// directory that refuses it sends it to the spare directory, under a name that starts with the
// output's.
TEST(WriteInto, BackupIsCompleteAndNamedBeforeTheFirstWrite)
{
    for (const bool spare : {false, true}) {
        SCOPED_TRACE(spare ? "in the spare directory" : "beside the output");
        fault::CurrentDirectory folder;
        WriteFiles();
        fs::create_directories("spare");
        Files atFirstWrite;
        std::vector<std::string> trace;
        std::vector<Fault> faults{kRefusedRename, {.call = Call::write, .role = Role::target, .hold = [&] {
                                                       atFirstWrite = fault::Snapshot();
                                                   }}};
        if (spare)
            faults.push_back({Call::open, Role::backup, EACCES});
        testing::internal::CaptureStderr();
        int result;
        {
            fault::Injector injector("in.txt", "sub/out.txt", "", faults);
            injector.RedirectSpareFolder(folder.Path() + "/spare");
            result = RunJob();
            trace = injector.Trace();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, CReplaceJob::resultDone);
        std::string backup = kBackup;
        for (const auto& [name, bytes] : atFirstWrite)
            if (name.rfind(PrivateSpare() + "/out.txt.strindle-backup-", 0) == 0)
                backup = name;
        ASSERT_TRUE(atFirstWrite.count(backup)) << "no backup at the first write";
        EXPECT_TRUE(atFirstWrite[backup] == kOld);
        if (spare) {
            EXPECT_EQ(backup.size(), PrivateSpare().size() + std::strlen("/out.txt.strindle-backup-") + 16) << backup;
        }
        EXPECT_EQ(TemporaryNames(atFirstWrite), std::vector<std::string>{})
            << "the staged file's name was not removed when the rename was refused";
        const std::string shown = spare ? "/var/tmp/" + backup.substr(std::strlen("spare/")) : backup;
        EXPECT_NE(said.find("strindle: the old content of output 'sub/out.txt' is kept in '" + shown +
                            "' until the write is done\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(fault::Differences({{"in.txt", kInput}, {"sub/out.txt", kNew}}, fault::Snapshot()), "");
        // Synced, content and directory, before the output is first written.
        const auto firstTargetSync = std::find(trace.begin(), trace.end(), "fsync target");
        EXPECT_NE(std::find(trace.begin(), firstTargetSync, "fsync backup"), firstTargetSync);
    }
}

// The backup is no more open than the output and no less: its owner, group, mode and
// access-control list; a directory's default entries do not widen it.
TEST(WriteInto, BackupIsNoMoreOpenAndNoLessThanTheOutput)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the output another owner needs root";
    struct Row
    {
        const char* name;
        const char* folderAcl;   // setfacl -d -m on sub/, or null
        const char* outputAcl;   // setfacl -m on the output, or null
        const char* want;        // the backup's access-control list as getfacl -c -p shows it
    };
    const Row rows[] = {
        {"PlainMode", nullptr, nullptr, "user::rw-\ngroup::r--\nother::---\n"},
        {"OutputsOwnList", nullptr, "u:daemon:rw", "user::rw-\nuser:daemon:rw-\ngroup::r--\nmask::rw-\nother::---\n"},
        {"FolderDefaultsLeftOut", "u:daemon:rwx", nullptr, "user::rw-\ngroup::r--\nother::---\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fault::CurrentDirectory folder;
        WriteFiles();
        ASSERT_EQ(chown("sub/out.txt", 65534, 65534), 0);
        ASSERT_EQ(chmod("sub/out.txt", 0640), 0);
        const auto setfacl = [](const std::string& args) {
            return std::system(("setfacl " + args + " 2>/dev/null").c_str()) == 0;
        };
        if ((row.folderAcl && !setfacl(std::string("-d -m ") + row.folderAcl + " sub")) ||
            (row.outputAcl && !setfacl(std::string("-m ") + row.outputAcl + " sub/out.txt")))
            GTEST_SKIP() << "no setfacl, or no access-control lists on this file system";
        struct stat st
        {};
        int seen = -1;
        std::string acl;
        RunWith({kRefusedRename, {.call = Call::write, .role = Role::target, .hold = [&] {
                                      seen = stat(kBackup, &st);
                                      FILE* p = popen(
                                          (std::string("getfacl -c -p ") + kBackup + " 2>/dev/null").c_str(), "r");
                                      char buf[256];
                                      while (p && std::fgets(buf, sizeof buf, p))
                                          acl += buf;
                                      if (p)
                                          pclose(p);
                                  }}});
        ASSERT_EQ(seen, 0) << "no backup at the first write";
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 0777, row.outputAcl ? 0660u : 0640u);
        EXPECT_EQ(acl, std::string(row.want) + "\n");
    }
}

// A backup never gives anyone access the output does not: where the caller cannot give it the
// output's owner it is the caller's and 0600, without the output's access-control list; outside the
// output's directory it has no group or other bits and no list either.
TEST(WriteInto, BackupGivesNobodyMoreAccess)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the output another owner needs root";
    struct Row
    {
        const char* name;
        bool spare;   // the output's directory refuses the backup
        bool ownerKept;
        unsigned mode;   // the output's
        unsigned wantMode;
    };
    const Row rows[] = {
        {"OwnerNotKept", false, false, 0666, 0600},
        {"InTheSpareFolder", true, true, 0664, 0600},
        {"InTheSpareFolderOwnerNotKept", true, false, 0666, 0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fault::CurrentDirectory folder;
        WriteFiles();
        fs::create_directories("spare");
        ASSERT_EQ(chown("sub/out.txt", 65534, 65534), 0);
        ASSERT_EQ(chmod("sub/out.txt", row.mode), 0);
        if (std::system("setfacl -m u:daemon:rw sub/out.txt 2>/dev/null") != 0)
            GTEST_SKIP() << "no setfacl, or no access-control lists on this file system";
        std::vector<Fault> faults{kRefusedRename};
        if (row.spare)
            faults.push_back({Call::open, Role::backup, EACCES});
        if (!row.ownerKept)
            faults.push_back({.call = Call::fchown, .role = Role::backup, .err = EPERM, .times = 0});
        struct stat st
        {};
        std::string acl, backup;
        faults.push_back({.call = Call::write, .role = Role::target, .hold = [&] {
                              for (const auto& [name, bytes] : fault::Snapshot())
                                  if (name.find(".strindle-backup") != std::string::npos)
                                      backup = name;
                              stat(backup.c_str(), &st);
                              FILE* p = popen(("getfacl -c -p " + backup + " 2>/dev/null").c_str(), "r");
                              char buf[256];
                              while (p && std::fgets(buf, sizeof buf, p))
                                  acl += buf;
                              if (p)
                                  pclose(p);
                          }});
        {
            fault::Injector injector("in.txt", "sub/out.txt", "", faults);
            injector.RedirectSpareFolder(folder.Path() + "/spare");
            testing::internal::CaptureStderr();
            EXPECT_EQ(RunJob(), CReplaceJob::resultDone);
            testing::internal::GetCapturedStderr();
        }
        ASSERT_NE(backup, "") << "no backup at the first write";
        EXPECT_EQ(backup.rfind(row.spare ? "spare/" : "sub/", 0), 0u) << backup;
        EXPECT_EQ(st.st_uid, row.ownerKept ? 65534u : 0u);
        EXPECT_EQ(st.st_mode & 0777, row.wantMode);
        EXPECT_EQ(acl, "user::rw-\ngroup::---\nother::---\n\n");
    }
}

// An output whose directory takes no temporary file: an existing one is staged, unnamed, in the
// spare directory and written into, its backup there too; where the spare directory takes no
// unnamed file either, it stays as it is. A new one is written directly.
TEST(WriteInto, FolderWithoutATemporaryFile)
{
    const Fault noTempBeside = {Call::open, Role::temp, EACCES};
    struct Row
    {
        const char* name;
        bool exists;        // the output is there before the run
        bool spareFolder;   // the spare directory exists (otherwise its name leads nowhere)
        std::vector<Fault> faults;
        int result;
        std::string said;   // a line standard error holds
    };
    const std::string refused = "strindle: cannot create a temporary file beside 'sub/out.txt': Permission denied; "
                                "output unchanged; write the new content to a new file elsewhere\n";
    const Row rows[] = {
        {"StagedInTheSpareFolder",
         true,
         true,
         {noTempBeside, {Call::open, Role::backup, EACCES}},
         CReplaceJob::resultDone,
         "strindle: cannot create a temporary file beside 'sub/out.txt': Permission denied; writing into it, its "
         "old content kept aside until done\n"},
        {"NoSpareFolder", true, false, {noTempBeside}, CReplaceJob::resultOutputOpen, refused},
        {"SpareFolderRefusesIt",
         true,
         true,
         {{.call = Call::open, .role = Role::temp, .err = EACCES, .times = 0}},
         CReplaceJob::resultOutputOpen,
         refused},
        {"SpareFolderFull",
         true,
         true,
         {noTempBeside, {Call::write, Role::temp, ENOSPC}},
         CReplaceJob::resultOutputWrite,
         ""},
        {"NewOutput",
         false,
         false,
         {{.call = Call::open, .role = Role::temp, .err = EACCES, .times = 0}},
         CReplaceJob::resultDone,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fault::CurrentDirectory folder;
        fault::Write("in.txt", "abc");
        if (row.exists)
            fault::Write("sub/out.txt", "earlier");
        else
            fs::create_directories("sub");
        if (row.spareFolder)
            fs::create_directories("spare");
        struct stat before
        {};
        if (row.exists) {
            ASSERT_EQ(stat("sub/out.txt", &before), 0);
        }
        testing::internal::CaptureStderr();
        int result;
        {
            fault::Injector injector("in.txt", "sub/out.txt", "", row.faults);
            injector.RedirectSpareFolder(folder.Path() + "/spare");
            result = RunJob();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, row.result);
        const bool written = row.result == CReplaceJob::resultDone;
        // Nothing is left in the spare directory, neither the staged content nor the backup.
        EXPECT_EQ(fault::Snapshot(), (Files{{"in.txt", "abc"}, {"sub/out.txt", written ? "aBc" : "earlier"}}));
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
        if (row.exists && written) {
            // Written into: the same file, and its backup was in the spare directory.
            struct stat after
            {};
            ASSERT_EQ(stat("sub/out.txt", &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_NE(said.find("strindle: the old content of output 'sub/out.txt' is kept in "
                                "'/var/tmp/strindle-backups-" +
                                std::to_string(geteuid()) + "/out.txt.strindle-backup-"),
                      std::string::npos)
                << said;
        }
    }
}

// A new output takes its name straight from its unnamed temporary file: a run killed just after
// the file got a name leaves no temporary file.
TEST(NewOutput, KilledAfterItIsNamedLeavesNoTemporaryFile)
{
    fault::CurrentDirectory folder;
    const int probe = open(".", O_TMPFILE | O_RDWR, 0600);
    if (probe < 0)
        GTEST_SKIP() << "this file system has no unnamed files: a temporary file is named from the start";
    close(probe);
    fault::Write("in.txt", "abc");
    fs::create_directories("sub");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Just before whatever follows the naming: a rename of the temporary file, or the
        // directory's sync.
        RunWith({{.call = Call::rename, .role = Role::temp, .hold = [] { raise(SIGKILL); }},
                 {.call = Call::fsync, .role = Role::directory, .hold = [] { raise(SIGKILL); }}});
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const Files after = fault::Snapshot();
    EXPECT_EQ(TemporaryNames(after), std::vector<std::string>{});
    EXPECT_EQ(after, (Files{{"in.txt", "abc"}, {"sub/out.txt", "aBc"}}));
}

}   // namespace
