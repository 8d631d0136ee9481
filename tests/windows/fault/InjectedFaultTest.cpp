// Every Win32 call of a run failing in turn: the input and any earlier output stay byte for byte
// (but where the output itself, written through for a refused rename, cannot be put back), no
// temporary file is left, no handle leaks, and the run log's last line names the outcome.
#include "FaultText.h"
#include "Folder.h"
#include "WinFaults.h"
#include <gtest/gtest.h>

namespace {

using winfault::Call;
using winfault::Fault;
using winfault::Role;

// What the run log holds afterwards.
enum class Log {
    complete,   // every line, the last naming the outcome
    none,       // the log could not be created
    header,     // the log's writes failed after its first two lines
};

// Where no temporary file can be made, an output that is not the input is written directly; the
// input itself is never rewritten that way, so the in-place run ends with result 2 and nothing
// changed.
constexpr int kDirect = CReplaceJob::resultDone;

// What the output holds when writing it through fails and its old content cannot be put back
// either: putting it back starts by cutting the output to nothing.
constexpr long long kEmptied = -2;

// How a completed existing output got its content.
enum class Route {
    any,       // not checked
    renamed,   // a new file took its name
    through,   // written into the file itself: the same file as before
};

struct Case
{
    const char* name;
    std::vector<Fault> faults;
    int result;   // what CReplaceJob::Run returns for a separate output, existing or new
    bool onlyOverExistingName = false;   // the faulted call happens only when the output name exists
    int inPlaceResult = kSame;           // the result when the output is the input, if different
    Log log = Log::complete;
    long long outputAfterFailure = 0;    // kEmptied: a failed existing output is left empty
    Route route = Route::any;
};

const int kOpen = CReplaceJob::resultOutputOpen;
const int kWrite = CReplaceJob::resultOutputWrite;
const int kDone = CReplaceJob::resultDone;

const Case kCases[] = {
    // The input.
    {"InputOpenSharingViolation", {{Call::createFile, Role::input, ERROR_SHARING_VIOLATION}},
     CReplaceJob::resultInputOpen},
    {"InputOpenDenied", {{Call::createFile, Role::input, ERROR_ACCESS_DENIED}}, CReplaceJob::resultInputOpen},
    {"InputOpenPathNotFound", {{Call::createFile, Role::input, ERROR_PATH_NOT_FOUND}},
     CReplaceJob::resultInputOpen},
    {"InputFirstReadFails", {{.call = Call::readFile, .role = Role::input, .err = ERROR_READ_FAULT, .after = 0}},
     CReplaceJob::resultInputRead},
    {"InputReadFailsMidway",
     {{.call = Call::readFile, .role = Role::input, .err = ERROR_NETNAME_DELETED, .after = kIn / 2}},
     CReplaceJob::resultInputRead},
    {"InputReadFailsAtItsEnd", {{.call = Call::readFile, .role = Role::input, .err = ERROR_IO_DEVICE, .after = kIn}},
     CReplaceJob::resultInputRead},
    {"InputReadsTrickle", {{.call = Call::readFile, .role = Role::input, .times = 0, .shortTo = 4093}}, kDone},
    // The existing output checked for writing: refused only where a plain open would refuse it.
    {"OutputCheckDenied", {{.call = Call::createFile, .role = Role::target, .err = ERROR_ACCESS_DENIED,
                            .times = 0, .creation = OPEN_EXISTING}},
     kOpen, true},
    {"OutputCheckSharingViolation", {{.call = Call::createFile, .role = Role::target,
                                      .err = ERROR_SHARING_VIOLATION, .creation = OPEN_EXISTING}},
     kDone, true},
    // Creating the temporary file.
    {"TempCreateSharingViolation", {{Call::createFile, Role::temp, ERROR_SHARING_VIOLATION}}, kDirect, false, kOpen},
    {"TempCreateDenied", {{Call::createFile, Role::temp, ERROR_ACCESS_DENIED}}, kDirect, false, kOpen},
    {"TempCreatePathNotFound", {{Call::createFile, Role::temp, ERROR_PATH_NOT_FOUND}}, kDirect, false, kOpen},
    {"TempNamesAllTaken", {{.call = Call::createFile, .role = Role::temp, .err = ERROR_FILE_EXISTS, .times = 0}},
     kDirect, false, kOpen},
    {"TempNamesTakenThenFree",
     {{.call = Call::createFile, .role = Role::temp, .err = ERROR_FILE_EXISTS, .times = 3}}, kDone},
    // Where the temporary file cannot be marked for deletion, it is removed on every other path.
    {"DeleteMarkUnsupported", {{Call::setDisposition, Role::temp, ERROR_INVALID_PARAMETER}}, kDone},
    // Writing it: a disk that fills at the first, a middle and the last byte, short writes.
    {"DiskFullAtFirstByte", {{.call = Call::writeFile, .role = Role::temp, .err = ERROR_DISK_FULL, .after = 0}},
     kWrite},
    {"DiskFullMidway", {{.call = Call::writeFile, .role = Role::temp, .err = ERROR_DISK_FULL, .after = kOut / 2}},
     kWrite},
    {"DiskFullAtLastByte",
     {{.call = Call::writeFile, .role = Role::temp, .err = ERROR_HANDLE_DISK_FULL, .after = kOut - 1}}, kWrite},
    {"WriteMovesNothing", {{.call = Call::writeFile, .role = Role::temp, .err = 0, .after = kOut / 3}}, kWrite},
    {"WritesShort", {{.call = Call::writeFile, .role = Role::temp, .times = 0, .shortTo = 777}}, kDone},
    // What the existing output has besides its content: a security descriptor or attributes that
    // cannot be read or given leave it as it was.
    {"SecurityCannotBeRead", {{Call::getSecurity, Role::target, ERROR_ACCESS_DENIED}}, kOpen, true},
    {"AttributesCannotBeRead", {{.call = Call::getInfo, .role = Role::target, .err = ERROR_ACCESS_DENIED,
                                 .times = 0}},
     kOpen, true},
    {"AttributesCannotBeCopied", {{Call::setBasicInfo, Role::temp, ERROR_ACCESS_DENIED}}, kOpen, true},
    // An owner, a compression or an encryption that a new file cannot be given: the output itself
    // is written, its old content kept aside until done.
    {"OwnerCannotBeGiven", {{Call::createFile, Role::temp, ERROR_INVALID_OWNER}}, kDone, true, kSame,
     Log::complete, 0, Route::through},
    {"CompressedOutput",
     {{.call = Call::getInfo, .role = Role::target, .times = 0, .addAttributes = FILE_ATTRIBUTE_COMPRESSED},
      {.call = Call::setCompression, .role = Role::temp, .err = 0}},
     kDone, true, kSame, Log::complete, 0, Route::renamed},
    {"CompressionCannotBeGiven",
     {{.call = Call::getInfo, .role = Role::target, .times = 0, .addAttributes = FILE_ATTRIBUTE_COMPRESSED},
      {.call = Call::setCompression, .role = Role::temp, .err = ERROR_NOT_SUPPORTED}},
     kDone, true, kSame, Log::complete, 0, Route::through},
    {"EncryptedOutput",
     {{.call = Call::getInfo, .role = Role::target, .times = 0, .addAttributes = FILE_ATTRIBUTE_ENCRYPTED}},
     kDone, true, kSame, Log::complete, 0, Route::through},
    // Completing it: the flush, the deletion mark cleared, the rename over the output name, the close.
    {"FlushFails", {{Call::flush, Role::temp, ERROR_IO_DEVICE}}, kWrite, true},
    {"FlushUnsupported", {{Call::flush, Role::temp, ERROR_INVALID_FUNCTION}}, kDone, true},
    {"DeleteMarkCannotBeCleared", {{.call = Call::setDisposition, .role = Role::temp, .err = ERROR_ACCESS_DENIED,
                                    .nth = 2}},
     kOpen},
    {"MoveFailsOtherwise", {{Call::move, Role::temp, ERROR_INVALID_PARAMETER}}, kOpen},
    {"CloseFailsAfterTheRename", {{.call = Call::close, .role = Role::temp, .err = ERROR_IO_DEVICE, .times = 0}},
     kDone},
    // A rename the name refuses although the file may be written: the file itself is written.
    {"MoveDenied", {{Call::move, Role::temp, ERROR_ACCESS_DENIED}}, kDone, true, kSame, Log::complete, 0,
     Route::through},
    {"MoveSharingViolation", {{Call::move, Role::temp, ERROR_SHARING_VIOLATION}}, kDone, true, kSame,
     Log::complete, 0, Route::through},
    {"MoveNotSameDevice", {{Call::move, Role::temp, ERROR_NOT_SAME_DEVICE}}, kDone, true, kSame, Log::complete, 0,
     Route::through},
    // Written through, the old content put back when the write fails halfway.
    {"ThroughDiskFullHalfway",
     {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
      {.call = Call::writeFile, .role = Role::target, .err = ERROR_DISK_FULL, .nth = 2}},
     kWrite, true},
    {"ThroughReadFailsHalfway",
     {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
      {.call = Call::readFile, .role = Role::temp, .err = ERROR_IO_DEVICE, .after = kOut / 2}},
     kWrite, true},
    {"ThroughRewindFails", {{Call::move, Role::temp, ERROR_ACCESS_DENIED}, {Call::seek, Role::temp, ERROR_IO_DEVICE}},
     kWrite, true},
    {"OldContentCannotBeKeptAside",
     {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
      {.call = Call::writeFile, .role = Role::backup, .err = ERROR_DISK_FULL, .after = 0}},
     kDone, true, kOpen},
    // No room for the old content: a separate output is written through, cut short should the
    // write fail; the input is not.
    {"ThroughWithoutRoomForTheOldContent",
     {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
      {.call = Call::createFile, .role = Role::backup, .err = ERROR_DISK_FULL}},
     kDone, true, kOpen},
    // Neither the new content nor the old can be written: what was written stays.
    {"ThroughAndPuttingBackFail",
     {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
      {.call = Call::writeFile, .role = Role::target, .err = ERROR_DISK_FULL, .after = kOut / 2}},
     kWrite, true, kSame, Log::complete, kEmptied},
    // The log: a run whose log cannot be made or written still does its work.
    {"LogOpenSharingViolation", {{Call::createFile, Role::log, ERROR_SHARING_VIOLATION}}, kDone, false, kSame,
     Log::none},
    {"LogOpenDenied", {{Call::createFile, Role::log, ERROR_ACCESS_DENIED}}, kDone, false, kSame, Log::none},
    {"LogOpenPathNotFound", {{Call::createFile, Role::log, ERROR_PATH_NOT_FOUND}}, kDone, false, kSame, Log::none},
    {"LogDiskFull", {{.call = Call::writeFile, .role = Role::log, .err = ERROR_DISK_FULL, .nth = 3, .times = 0}},
     kDone, false, kSame, Log::header},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class InjectedFault : public testing::TestWithParam<Case> {};

TEST_P(InjectedFault, KeepsInputAndEarlierOutput)
{
    const Case& c = GetParam();
    for (const char* output : {"out.txt", "in.txt", "new.txt"}) {
        const bool newName = std::string(output) == "new.txt";
        if (newName && c.onlyOverExistingName)
            continue;
        SCOPED_TRACE(std::string("output ") + output);
        fault::CurrentFolder folder;
        fault::Write("in.txt", Input());
        fault::Write("out.txt", "earlier output");
        const auto before = fault::Snapshot();
        const int handles = fault::OpenDescriptors();
        const std::string idBefore = winfault::FileId(output);

        int result;
        std::vector<int> fired;
        {
            winfault::Injector injector("in.txt", output, "run.log", c.faults);
            CReplaceJob job;
            result = job.Run({.strInputFile = "in.txt", .strOutputFile = output,
                              .strReplaceString = kReplace.c_str(), .strFindString = kFind.c_str(),
                              .strLogFile = "run.log"});
            fired = injector.Fired();
        }

        const bool inPlace = std::string(output) == "in.txt";
        const int wantResult = ExpectedResult(c.result, c.inPlaceResult, inPlace, fired);
        if (result == CReplaceJob::resultDone && !newName && c.route != Route::any) {
            EXPECT_EQ(winfault::FileId(output) == idBefore, c.route == Route::through)
                << (c.route == Route::through ? "a new file took the output's name" : "the output was written in place");
        }
        EXPECT_EQ(result, wantResult);
        EXPECT_EQ(fault::OpenDescriptors(), handles) << "a handle was left open";
        auto want = before;
        if (result == CReplaceJob::resultDone)
            want[output] = Output();
        else if (!newName && c.outputAfterFailure == kEmptied)
            want[output] = "";
        const std::string fullLog =
            RunLog("in.txt", output, kReplace, kFind, LastLineFor(wantResult, "in.txt", output));
        switch (c.log) {
        case Log::complete: want["run.log"] = fullLog; break;
        case Log::header: want["run.log"] = "[LOG]\r\nInputFile=in.txt\r\n"; break;
        case Log::none: break;
        }
        EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
        if (c.log == Log::complete) {
            EXPECT_EQ(LastLine(fault::Read("run.log")), LastLineFor(wantResult, "in.txt", output));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, InjectedFault, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
