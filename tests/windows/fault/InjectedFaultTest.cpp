// Every Win32 call of a run failing in turn: the input and any earlier output stay byte for byte
// (but where a plain write of the output, standing in for a refused move, fails halfway), no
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

// Where the output cannot be staged, or the staged file cannot take the output's name, an output
// that is not the input is written through a plain open instead; the input itself is never
// rewritten that way, so the in-place run ends with result 2 and nothing changed.
constexpr int kFallback = CReplaceJob::resultDone;

// What the output holds when the plain open that stands in for a refused move fails halfway: the
// bytes written until then, as a plain open and write would leave them.
constexpr long long kHalf = -2;

struct Case
{
    const char* name;
    std::vector<Fault> faults;
    int result;   // what CReplaceJob::Run returns for a separate output, existing or new
    bool onlyOverExistingName = false;   // the faulted call happens only when the output name exists
    int inPlaceResult = kSame;           // the result when the output is the input, if different
    Log log = Log::complete;
    long long outputAfterFailure = 0;    // kHalf: a failed separate output holds the first half of the new bytes
};

const int kOpen = CReplaceJob::resultOutputOpen;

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
    {"InputReadsTrickle", {{.call = Call::readFile, .role = Role::input, .times = 0, .shortTo = 4093}},
     CReplaceJob::resultDone},
    // The existing output checked for writing: refused only where a plain open would refuse it.
    {"OutputCheckDenied", {{.call = Call::createFile, .role = Role::target, .err = ERROR_ACCESS_DENIED,
                            .creation = OPEN_EXISTING}},
     kOpen, true},
    {"OutputCheckSharingViolation", {{.call = Call::createFile, .role = Role::target,
                                      .err = ERROR_SHARING_VIOLATION, .creation = OPEN_EXISTING}},
     CReplaceJob::resultDone, true},
    // Creating the temporary file.
    {"TempCreateSharingViolation", {{Call::createFile, Role::temp, ERROR_SHARING_VIOLATION}}, kFallback, false,
     kOpen},
    {"TempCreateDenied", {{Call::createFile, Role::temp, ERROR_ACCESS_DENIED}}, kFallback, false, kOpen},
    {"TempCreatePathNotFound", {{Call::createFile, Role::temp, ERROR_PATH_NOT_FOUND}}, kFallback, false, kOpen},
    {"TempNamesAllTaken", {{.call = Call::createFile, .role = Role::temp, .err = ERROR_FILE_EXISTS, .times = 0}},
     kFallback, false, kOpen},
    {"TempNamesTakenThenFree",
     {{.call = Call::createFile, .role = Role::temp, .err = ERROR_FILE_EXISTS, .times = 3}},
     CReplaceJob::resultDone},
    // Where the temporary file cannot be marked for deletion, it is removed on every other path.
    {"DeleteMarkUnsupported", {{Call::setDisposition, Role::temp, ERROR_INVALID_PARAMETER}},
     CReplaceJob::resultDone},
    // Writing it: a disk that fills at the first, a middle and the last byte, short writes.
    {"DiskFullAtFirstByte", {{.call = Call::writeFile, .role = Role::temp, .err = ERROR_DISK_FULL, .after = 0}},
     CReplaceJob::resultOutputWrite},
    {"DiskFullMidway", {{.call = Call::writeFile, .role = Role::temp, .err = ERROR_DISK_FULL, .after = kOut / 2}},
     CReplaceJob::resultOutputWrite},
    {"DiskFullAtLastByte",
     {{.call = Call::writeFile, .role = Role::temp, .err = ERROR_HANDLE_DISK_FULL, .after = kOut - 1}},
     CReplaceJob::resultOutputWrite},
    {"WriteMovesNothing", {{.call = Call::writeFile, .role = Role::temp, .err = 0, .after = kOut / 3}},
     CReplaceJob::resultOutputWrite},
    {"WritesShort", {{.call = Call::writeFile, .role = Role::temp, .times = 0, .shortTo = 777}},
     CReplaceJob::resultDone},
    // Completing it: the output's attributes and access-control list copied over, the flush, the
    // deletion mark cleared, the close, the move over the output name.
    {"AttributesCannotBeCopied", {{Call::setBasicInfo, Role::temp, ERROR_ACCESS_DENIED}}, kFallback, true, kOpen},
    {"AccessControlCannotBeRead", {{Call::getSecurity, Role::target, ERROR_ACCESS_DENIED}}, kFallback, true, kOpen},
    {"AccessControlCannotBeSet", {{Call::setSecurity, Role::temp, ERROR_ACCESS_DENIED}}, kFallback, true, kOpen},
    {"FlushFails", {{Call::flush, Role::temp, ERROR_IO_DEVICE}}, CReplaceJob::resultOutputWrite, true},
    {"FlushUnsupported", {{Call::flush, Role::temp, ERROR_INVALID_FUNCTION}}, CReplaceJob::resultDone, true},
    {"DeleteMarkCannotBeCleared", {{.call = Call::setDisposition, .role = Role::temp, .err = ERROR_ACCESS_DENIED,
                                    .nth = 2}},
     kFallback, false, kOpen},
    {"CloseFails", {{.call = Call::close, .role = Role::temp, .err = ERROR_IO_DEVICE, .times = 0}},
     CReplaceJob::resultOutputWrite},
    {"MoveDenied", {{Call::move, Role::temp, ERROR_ACCESS_DENIED}}, kFallback, false, kOpen},
    {"MoveSharingViolation", {{Call::move, Role::temp, ERROR_SHARING_VIOLATION}}, kFallback, false, kOpen},
    {"MoveNotSameDevice", {{Call::move, Role::temp, ERROR_NOT_SAME_DEVICE}}, kFallback, false, kOpen},
    // The plain open that stands in for a refused move fails, or fails halfway through the copy.
    {"MoveAndOutputOpenDenied",
     {{Call::move, Role::temp, ERROR_SHARING_VIOLATION},
      {.call = Call::createFile, .role = Role::target, .err = ERROR_SHARING_VIOLATION, .creation = CREATE_ALWAYS}},
     kOpen, false, kOpen},
    {"FallbackDiskFullHalfway",
     {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
      {.call = Call::writeFile, .role = Role::target, .err = ERROR_DISK_FULL, .after = kOut / 2}},
     CReplaceJob::resultOutputWrite, false, kOpen, Log::complete, kHalf},
    {"FallbackReadFailsHalfway",
     {{Call::move, Role::temp, ERROR_ACCESS_DENIED},
      {.call = Call::readFile, .role = Role::temp, .err = ERROR_IO_DEVICE, .after = kOut / 2}},
     CReplaceJob::resultOutputWrite, false, kOpen, Log::complete, kHalf},
    {"FallbackRewindFails",
     {{.call = Call::setDisposition, .role = Role::temp, .err = ERROR_ACCESS_DENIED, .nth = 2},
      {Call::seek, Role::temp, ERROR_IO_DEVICE}},
     kOpen, false, kOpen},
    // The log: a run whose log cannot be made or written still does its work.
    {"LogOpenSharingViolation", {{Call::createFile, Role::log, ERROR_SHARING_VIOLATION}}, CReplaceJob::resultDone,
     false, kSame, Log::none},
    {"LogOpenDenied", {{Call::createFile, Role::log, ERROR_ACCESS_DENIED}}, CReplaceJob::resultDone, false, kSame,
     Log::none},
    {"LogOpenPathNotFound", {{Call::createFile, Role::log, ERROR_PATH_NOT_FOUND}}, CReplaceJob::resultDone, false,
     kSame, Log::none},
    {"LogDiskFull", {{.call = Call::writeFile, .role = Role::log, .err = ERROR_DISK_FULL, .nth = 3, .times = 0}},
     CReplaceJob::resultDone, false, kSame, Log::header},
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
        EXPECT_EQ(result, wantResult);
        EXPECT_EQ(fault::OpenDescriptors(), handles) << "a handle was left open";
        auto want = before;
        if (result == CReplaceJob::resultDone)
            want[output] = Output();
        else if (!inPlace && c.outputAfterFailure == kHalf)
            want[output] = Output().substr(0, static_cast<size_t>(kOut / 2));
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
