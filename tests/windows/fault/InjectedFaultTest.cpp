// Every Win32 call of a run failing in turn: the rows below, run by the body both backends share
// (InjectedFaultTable.h). Here an output written through for a refused rename, whose old content
// cannot be put back either, is the one file that may be left changed.
#include "InjectedFaultTable.h"
#include "WinFaults.h"

namespace {

using winfault::Call;
using winfault::Role;
using Case = FaultCase<winfault::Fault>;

const Case kCases[] = {
    // The input.
    {.name = "InputOpenSharingViolation", .faults = {{Call::createFile, Role::input, ERROR_SHARING_VIOLATION}},
     .result = kInputOpen},
    {.name = "InputOpenDenied", .faults = {{Call::createFile, Role::input, ERROR_ACCESS_DENIED}},
     .result = kInputOpen},
    {.name = "InputOpenPathNotFound", .faults = {{Call::createFile, Role::input, ERROR_PATH_NOT_FOUND}},
     .result = kInputOpen},
    {.name = "InputFirstReadFails",
     .faults = {{.call = Call::readFile, .role = Role::input, .err = ERROR_READ_FAULT, .after = 0}},
     .result = kInputRead},
    {.name = "InputReadFailsMidway",
     .faults = {{.call = Call::readFile, .role = Role::input, .err = ERROR_NETNAME_DELETED, .after = kIn / 2}},
     .result = kInputRead},
    {.name = "InputReadFailsAtItsEnd",
     .faults = {{.call = Call::readFile, .role = Role::input, .err = ERROR_IO_DEVICE, .after = kIn}},
     .result = kInputRead},
    {.name = "InputReadsTrickle",
     .faults = {{.call = Call::readFile, .role = Role::input, .times = 0, .shortTo = 4093}},
     .result = kDone},
    // The existing output checked for writing: refused only where a plain open would refuse it.
    {.name = "OutputCheckDenied",
     .faults = {{.call = Call::createFile, .role = Role::target, .err = ERROR_ACCESS_DENIED, .times = 0,
                 .creation = OPEN_EXISTING}},
     .result = kOpen, .onlyOverExistingName = true},
    {.name = "OutputCheckSharingViolation",
     .faults = {{.call = Call::createFile, .role = Role::target, .err = ERROR_SHARING_VIOLATION,
                 .creation = OPEN_EXISTING}},
     .result = kDone, .onlyOverExistingName = true},
    // Creating the temporary file.
    {.name = "TempCreateSharingViolation", .faults = {{Call::createFile, Role::temp, ERROR_SHARING_VIOLATION}},
     .result = kOpen, .newNameResult = kDirect},
    {.name = "TempCreateDenied", .faults = {{Call::createFile, Role::temp, ERROR_ACCESS_DENIED}},
     .result = kOpen, .newNameResult = kDirect},
    {.name = "TempCreatePathNotFound", .faults = {{Call::createFile, Role::temp, ERROR_PATH_NOT_FOUND}},
     .result = kOpen, .newNameResult = kDirect},
    {.name = "TempNamesAllTaken",
     .faults = {{.call = Call::createFile, .role = Role::temp, .err = ERROR_FILE_EXISTS, .times = 0}},
     .result = kOpen, .newNameResult = kDirect},
    {.name = "TempNamesTakenThenFree",
     .faults = {{.call = Call::createFile, .role = Role::temp, .err = ERROR_FILE_EXISTS, .times = 3}},
     .result = kDone},
    // Where the temporary file cannot be marked for deletion, it is removed on every other path.
    {.name = "DeleteMarkUnsupported", .faults = {{Call::setDisposition, Role::temp, ERROR_INVALID_PARAMETER}},
     .result = kDone},
    // Writing it: a disk that fills at the first, a middle and the last byte, short writes.
    {.name = "DiskFullAtFirstByte",
     .faults = {{.call = Call::writeFile, .role = Role::temp, .err = ERROR_DISK_FULL, .after = 0}},
     .result = kWrite},
    {.name = "DiskFullMidway",
     .faults = {{.call = Call::writeFile, .role = Role::temp, .err = ERROR_DISK_FULL, .after = kOut / 2}},
     .result = kWrite},
    {.name = "DiskFullAtLastByte",
     .faults = {{.call = Call::writeFile, .role = Role::temp, .err = ERROR_HANDLE_DISK_FULL, .after = kOut - 1}},
     .result = kWrite},
    {.name = "WriteMovesNothing",
     .faults = {{.call = Call::writeFile, .role = Role::temp, .err = 0, .after = kOut / 3}},
     .result = kWrite},
    {.name = "WritesShort",
     .faults = {{.call = Call::writeFile, .role = Role::temp, .times = 0, .shortTo = 777}},
     .result = kDone},
    // What the existing output has besides its content: a security descriptor or attributes that
    // cannot be read or given leave it as it was.
    {.name = "SecurityCannotBeRead", .faults = {{Call::getSecurity, Role::target, ERROR_ACCESS_DENIED}},
     .result = kOpen, .onlyOverExistingName = true},
    {.name = "AttributesCannotBeRead",
     .faults = {{.call = Call::getInfo, .role = Role::target, .err = ERROR_ACCESS_DENIED, .times = 0}},
     .result = kOpen, .onlyOverExistingName = true},
    {.name = "AttributesCannotBeCopied", .faults = {{Call::setBasicInfo, Role::temp, ERROR_ACCESS_DENIED}},
     .result = kOpen, .onlyOverExistingName = true},
    // An owner, a compression or an encryption that a new file cannot be given: the output itself
    // is written, its old content kept aside until done.
    {.name = "OwnerCannotBeGiven", .faults = {{Call::createFile, Role::temp, ERROR_INVALID_OWNER}},
     .result = kDone, .onlyOverExistingName = true, .route = Route::through},
    {.name = "CompressedOutput",
     .faults = {{.call = Call::getInfo, .role = Role::target, .times = 0, .addAttributes = FILE_ATTRIBUTE_COMPRESSED},
                {.call = Call::setCompression, .role = Role::temp, .err = 0}},
     .result = kDone, .onlyOverExistingName = true, .route = Route::renamed},
    {.name = "CompressionCannotBeGiven",
     .faults = {{.call = Call::getInfo, .role = Role::target, .times = 0, .addAttributes = FILE_ATTRIBUTE_COMPRESSED},
                {.call = Call::setCompression, .role = Role::temp, .err = ERROR_NOT_SUPPORTED}},
     .result = kDone, .onlyOverExistingName = true, .route = Route::through},
    {.name = "EncryptedOutput",
     .faults = {{.call = Call::getInfo, .role = Role::target, .times = 0, .addAttributes = FILE_ATTRIBUTE_ENCRYPTED}},
     .result = kDone, .onlyOverExistingName = true, .route = Route::through},
    // Completing it: the flush, the deletion mark cleared, the rename over the output name, the close.
    {.name = "FlushFails", .faults = {{Call::flush, Role::temp, ERROR_IO_DEVICE}}, .result = kWrite,
     .onlyOverExistingName = true},
    {.name = "FlushUnsupported", .faults = {{Call::flush, Role::temp, ERROR_INVALID_FUNCTION}}, .result = kDone,
     .onlyOverExistingName = true},
    {.name = "DeleteMarkCannotBeCleared",
     .faults = {{.call = Call::setDisposition, .role = Role::temp, .err = ERROR_ACCESS_DENIED, .nth = 2}},
     .result = kOpen},
    {.name = "MoveFailsOtherwise", .faults = {{Call::move, Role::temp, ERROR_INVALID_PARAMETER}}, .result = kOpen},
    {.name = "CloseFailsAfterTheRename",
     .faults = {{.call = Call::close, .role = Role::temp, .err = ERROR_IO_DEVICE, .times = 0}},
     .result = kDone},
    // A rename the name refuses although the file may be written: the file itself is written.
    {.name = "MoveDenied", .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED}}, .result = kDone,
     .onlyOverExistingName = true, .route = Route::through},
    {.name = "MoveSharingViolation", .faults = {{Call::move, Role::temp, ERROR_SHARING_VIOLATION}},
     .result = kDone, .onlyOverExistingName = true, .route = Route::through},
    {.name = "MoveNotSameDevice", .faults = {{Call::move, Role::temp, ERROR_NOT_SAME_DEVICE}}, .result = kDone,
     .onlyOverExistingName = true, .route = Route::through},
    // Written through, the old content put back when the write fails halfway.
    {.name = "ThroughDiskFullHalfway",
     .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
                {.call = Call::writeFile, .role = Role::target, .err = ERROR_DISK_FULL, .nth = 2}},
     .result = kWrite, .onlyOverExistingName = true},
    {.name = "ThroughReadFailsHalfway",
     .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
                {.call = Call::readFile, .role = Role::temp, .err = ERROR_IO_DEVICE, .after = kOut / 2}},
     .result = kWrite, .onlyOverExistingName = true},
    {.name = "ThroughRewindFails",
     .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED}, {Call::seek, Role::temp, ERROR_IO_DEVICE}},
     .result = kWrite, .onlyOverExistingName = true},
    {.name = "OldContentCannotBeKeptAside",
     .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
                {.call = Call::writeFile, .role = Role::backup, .err = ERROR_DISK_FULL, .after = 0}},
     .result = kOpen, .onlyOverExistingName = true},
    // No room for the old content: nothing is written into the output, the input neither.
    {.name = "ThroughWithoutRoomForTheOldContent",
     .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
                {.call = Call::createFile, .role = Role::backup, .err = ERROR_DISK_FULL}},
     .result = kOpen, .onlyOverExistingName = true},
    // A write into a held output that fails before any byte changed (another program has locked
    // or mapped it) leaves nothing to put back: the backup goes.
    {.name = "ThroughFailsBeforeAnyByteChanged",
     .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
                {.call = Call::writeFile, .role = Role::target, .err = ERROR_LOCK_VIOLATION, .times = 0}},
     .result = kWrite, .onlyOverExistingName = true},
    // Room for the growing content is taken before the first byte goes in: a full disk leaves the
    // output as it was, and the backup goes; where the file system takes no such request, the
    // write goes on.
    {.name = "ThroughNoRoom",
     .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED}, {Call::reserve, Role::target, ERROR_DISK_FULL}},
     .result = kWrite, .onlyOverExistingName = true},
    {.name = "ThroughRoomCannotBeTaken",
     .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED}, {Call::reserve, Role::target, ERROR_INVALID_PARAMETER}},
     .result = kDone, .onlyOverExistingName = true, .route = Route::through},
    // Neither the new content nor the old can be written: the backup stays, named, after the run.
    {.name = "ThroughAndPuttingBackFail",
     .faults = {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
                {.call = Call::writeFile, .role = Role::target, .err = ERROR_DISK_FULL, .after = kOut / 2}},
     .result = kWrite, .onlyOverExistingName = true, .outputAfterFailure = kOut / 2, .backupLeft = true},
    // The log: a run whose log cannot be made or written still does its work.
    {.name = "LogOpenSharingViolation", .faults = {{Call::createFile, Role::log, ERROR_SHARING_VIOLATION}},
     .result = kDone, .log = Log::none},
    {.name = "LogOpenDenied", .faults = {{Call::createFile, Role::log, ERROR_ACCESS_DENIED}}, .result = kDone,
     .log = Log::none},
    {.name = "LogOpenPathNotFound", .faults = {{Call::createFile, Role::log, ERROR_PATH_NOT_FOUND}},
     .result = kDone, .log = Log::none},
    {.name = "LogDiskFull",
     .faults = {{.call = Call::writeFile, .role = Role::log, .err = ERROR_DISK_FULL, .nth = 3, .times = 0}},
     .result = kDone, .log = Log::header},
};

class InjectedFault : public testing::TestWithParam<Case> {};

TEST_P(InjectedFault, KeepsInputAndEarlierOutput)
{
    ExpectInputAndEarlierOutputKept<winfault::Injector>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Matrix, InjectedFault, testing::ValuesIn(kCases), CaseName<winfault::Fault>);

} // namespace
