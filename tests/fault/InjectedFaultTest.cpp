// Every system call of a run failing in turn, on the POSIX backend: the rows below, run by the
// body both backends share (InjectedFaultTable.h).
#include "InjectedFaultTable.h"
#include "SysFaults.h"

namespace {

using fault::Call;
using fault::Role;
using Case = FaultCase<fault::Fault>;

const Case kCases[] = {
    // The input.
    {.name = "InputOpenDenied", .faults = {{Call::open, Role::input, EACCES}}, .result = kInputOpen},
    {.name = "InputStatFails", .faults = {{Call::fstat, Role::input, EIO}}, .result = kInputOpen},
    {.name = "InputFirstReadFails",
     .faults = {{.call = Call::read, .role = Role::input, .err = EIO, .after = 0}},
     .result = kInputRead},
    {.name = "InputReadFailsMidway",
     .faults = {{.call = Call::read, .role = Role::input, .err = EIO, .after = kIn / 2}},
     .result = kInputRead},
    {.name = "InputReadFailsAtItsEnd",
     .faults = {{.call = Call::read, .role = Role::input, .err = EIO, .after = kIn}},
     .result = kInputRead},
    {.name = "InputReadInterrupted",
     .faults = {{.call = Call::read, .role = Role::input, .err = EINTR, .nth = 2}},
     .result = kDone},
    {.name = "InputReadsTrickle",
     .faults = {{.call = Call::read, .role = Role::input, .times = 0, .shortTo = 4093}},
     .result = kDone},
    // Looking for holes in the input (which only an input with fewer blocks than bytes needs):
    // where that fails, at the start or midway, every byte is read.
    {.name = "HolesCannotBeTold",
     .faults = {{.call = Call::fstat, .role = Role::input, .err = 0, .times = 0},
                {.call = Call::seek, .role = Role::input, .err = EINVAL, .times = 0}},
     .result = kDone},
    {.name = "HoleCannotBeFound",
     .faults = {{.call = Call::fstat, .role = Role::input, .err = 0, .times = 0},
                {.call = Call::seek, .role = Role::input, .err = EIO, .nth = 3}},
     .result = kDone},
    {.name = "PositionCannotBePutBack",
     .faults = {{.call = Call::fstat, .role = Role::input, .err = 0, .times = 0},
                {.call = Call::seek, .role = Role::input, .err = EIO, .nth = 4, .times = 0}},
     .result = kInputRead},

    // Creating the temporary file: unnamed where the file system can, named otherwise.
    // A full disk takes no temporary file, beside the output nor in /var/tmp: an existing output
    // is left alone, a new one written directly.
    {.name = "TempCreateFails",
     .faults = {{.call = Call::open, .role = Role::temp, .err = ENOSPC, .times = 0}},
     .result = kOpen,
     .newNameResult = kDirect},
    {.name = "TempUnnamedUnsupported", .faults = {{Call::open, Role::temp, EOPNOTSUPP}}, .result = kDone},
    {.name = "TempNamesAllTaken",
     .faults = {{Call::open, Role::temp, EOPNOTSUPP},
                {.call = Call::open, .role = Role::temp, .err = EEXIST, .times = 0}},
     .result = kOpen,
     .newNameResult = kDirect},
    {.name = "TempNamesTakenThenFree",
     .faults = {{Call::open, Role::temp, EOPNOTSUPP},
                {.call = Call::open, .role = Role::temp, .err = EEXIST, .times = 3}},
     .result = kDone},
    // Sharing the input's extents: where that fails every byte is written; where it works, the
    // input is read through the clone, and what the engine changed is written into it.
    {.name = "CloneUnsupported", .faults = {{Call::clone, Role::temp, EOPNOTSUPP}}, .result = kDone},
    {.name = "CloneAcrossFileSystems", .faults = {{Call::clone, Role::temp, EXDEV}}, .result = kDone},
    {.name = "Cloned", .faults = {{.call = Call::clone, .role = Role::temp, .err = 0}}, .result = kDone},
    // In place, the clone is made at the first change, by when this input has been read whole from
    // the file itself: nothing is left to read from the clone.
    {.name = "ClonedReadFails",
     .faults = {{.call = Call::clone, .role = Role::temp, .err = 0},
                {.call = Call::readAt, .role = Role::temp, .err = EIO, .times = 0}},
     .result = kInputRead,
     .inPlaceResult = kDone},

    {.name = "ClonedWriteFails",
     .faults = {{.call = Call::clone, .role = Role::temp, .err = 0},
                {.call = Call::write, .role = Role::temp, .err = ENOSPC, .after = kOut / 2}},
     .result = kWrite},
    // Writing the temporary file.
    {.name = "WriteFailsAtFirstByte",
     .faults = {{.call = Call::write, .role = Role::temp, .err = ENOSPC, .after = 0}},
     .result = kWrite},
    {.name = "WriteFailsMidway",
     .faults = {{.call = Call::write, .role = Role::temp, .err = ENOSPC, .after = kOut / 2}},
     .result = kWrite},
    {.name = "WriteFailsAtLastByte",
     .faults = {{.call = Call::write, .role = Role::temp, .err = EDQUOT, .after = kOut - 1}},
     .result = kWrite},
    {.name = "WriteMovesNothing",
     .faults = {{.call = Call::write, .role = Role::temp, .err = 0, .after = kOut / 3}},
     .result = kWrite},
    {.name = "WriteInterrupted", .faults = {{.call = Call::write, .role = Role::temp, .err = EINTR}}, .result = kDone},
    {.name = "WritesPartial",
     .faults = {{.call = Call::write, .role = Role::temp, .times = 0, .shortTo = 777}},
     .result = kDone},
    // Completing it: owner, permission bits, fsync, its name, rename, close, the directory's fsync. A
    // step that fails leaves the output as it was; nothing changes the route silently.
    {.name = "OwnerCannotBeSetButIsTheSame",
     .faults = {{Call::fchown, Role::temp, EPERM}},
     .result = kDone,
     .onlyOverExistingName = true},
    {.name = "PermissionsFail",
     .faults = {{Call::fchmod, Role::temp, EPERM}},
     .result = kOpen,
     .onlyOverExistingName = true},
    {.name = "FsyncFails", .faults = {{Call::fsync, Role::temp, EIO}}, .result = kWrite, .onlyOverExistingName = true},
    {.name = "FsyncUnsupported",
     .faults = {{Call::fsync, Role::temp, EINVAL}},
     .result = kDone,
     .onlyOverExistingName = true},
    // A new output takes its name straight from the unnamed file; where that name is taken by
    // now, it is named and renamed over it as any other.
    {.name = "NamingFails",
     .faults = {{.call = Call::link, .role = Role::temp, .err = ENOSPC, .times = 0}},
     .result = kOpen,
     .onlyOverExistingName = true},
    {.name = "NamesTakenWhenNaming",
     .faults = {{.call = Call::link, .role = Role::temp, .err = EEXIST, .times = 5}},
     .result = kDone,
     .onlyOverExistingName = true},
    // The content was synced before the rename: a close that fails afterwards says nothing about it.
    {.name = "CloseFails",
     .faults = {{.call = Call::close, .role = Role::temp, .err = EIO, .times = 0}},
     .result = kDone},
    {.name = "CloseInterrupted",
     .faults = {{.call = Call::close, .role = Role::temp, .err = EINTR, .times = 0}},
     .result = kDone},
    {.name = "RenameDenied",
     .faults = {{Call::rename, Role::temp, EACCES}},
     .result = kOpen,
     .onlyOverExistingName = true},
    // A name that cannot take another file (a mount point, another user's file in a sticky
    // directory) has the finished content written into the file itself, in place too, with the old
    // content kept aside and put back should that write fail.
    {.name = "RenameCrossDevice",
     .faults = {{Call::rename, Role::temp, EXDEV}},
     .result = kDone,
     .onlyOverExistingName = true},
    {.name = "RenameBusy",
     .faults = {{Call::rename, Role::temp, EBUSY}},
     .result = kDone,
     .onlyOverExistingName = true},
    {.name = "BackupCopyWriteFailsMidway",
     .faults = {{Call::rename, Role::temp, EBUSY},
                {.call = Call::write, .role = Role::target, .err = ENOSPC, .nth = 2}},
     .result = kWrite,
     .onlyOverExistingName = true},
    // Neither the new content nor the old can be written: the backup stays.
    {.name = "BackupCopyWriteAndPuttingBackFail",
     .faults = {{Call::rename, Role::temp, EBUSY},
                {.call = Call::write, .role = Role::target, .err = ENOSPC, .after = kOut / 2}},
     .result = kWrite,
     .onlyOverExistingName = true,
     .outputAfterFailure = kOut / 2,
     .backupLeft = true},
    // The room for the new content is taken before its first byte goes in: a full disk then
    // changes nothing.
    {.name = "BackupCopyWriteFindsNoRoom",
     .faults = {{Call::rename, Role::temp, EXDEV}, {Call::reserve, Role::target, ENOSPC}},
     .result = kWrite,
     .onlyOverExistingName = true},
    // Without a backup of the old content, nothing is written into the output.
    {.name = "NoBackupCopyWriteWithoutABackup",
     .faults = {{Call::rename, Role::temp, EXDEV},
                {.call = Call::open, .role = Role::backup, .err = ENOSPC, .times = 0}},
     .result = kOpen,
     .onlyOverExistingName = true},
    {.name = "BackupDiskFull",
     .faults = {{Call::rename, Role::temp, EXDEV},
                {.call = Call::write, .role = Role::backup, .err = ENOSPC, .after = 0}},
     .result = kOpen,
     .onlyOverExistingName = true},
    // Once the new content holds the name it is there; a directory that cannot be synced leaves
    // it not known to be durable, which the result says (the log counts as for a written output).
    {.name = "FolderSyncFails", .faults = {{Call::fsync, Role::directory, EIO}}, .result = kNotDurable},
    {.name = "FolderOpenFails", .faults = {{Call::open, Role::directory, EACCES}}, .result = kDone},
    // The log: a run whose log fails still does its work.
    {.name = "LogWriteFails",
     .faults = {{.call = Call::write, .role = Role::log, .err = ENOSPC, .nth = 3, .times = 0}},
     .result = kDone,
     .log = Log::header},
};

class InjectedFault : public testing::TestWithParam<Case>
{};

TEST_P(InjectedFault, KeepsInputAndEarlierOutput)
{
    ExpectInputAndEarlierOutputKept<fault::Injector>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Matrix, InjectedFault, testing::ValuesIn(kCases), CaseName<fault::Fault>);

// An input whose blocks hold all its bytes has no hole: the run never looks for one (on some
// file systems that walks the whole file). Its one move of the input's position is the look at
// where the input stands.
TEST(InputWithoutHoles, IsReadWithoutLookingForHoles)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", Input());
    int result;
    std::vector<int> fired;
    {
        fault::Injector injector("in.txt", "out.txt", "",
                                 {{.call = Call::seek, .role = Role::input, .err = EIO, .nth = 2, .times = 0}});
        CReplaceJob job;
        result = job.Run({.strInputFile = "in.txt",
                          .strOutputFile = "out.txt",
                          .strReplaceString = kReplace.c_str(),
                          .strFindString = kFind.c_str(),
                          .strLogFile = ""});
        fired = injector.Fired();
    }
    EXPECT_EQ(result, kDone);
    EXPECT_EQ(fired, std::vector<int>{0}) << "the input's position moved more than once";
    EXPECT_TRUE(fault::Read("out.txt") == Output());
}

}   // namespace
