// Every system call of a run failing in turn: the input and any earlier output stay byte for byte,
// no temporary file is left, no descriptor leaks, and the run log's last line names the outcome.
#include "FaultText.h"
#include "Folder.h"
#include "SysFaults.h"
#include <gtest/gtest.h>

namespace {

using fault::Call;
using fault::Fault;
using fault::Role;

// Where no temporary file can be made, an output that is not the input is written directly
// instead; the input itself is never rewritten that way, so the in-place run ends with result 2
// and nothing changed.
constexpr int kFallback = CReplaceJob::resultDone;

struct Case
{
    const char* name;
    std::vector<Fault> faults;
    int result;   // what CReplaceJob::Run returns for a separate output, existing or new
    bool onlyOverExistingName = false;   // the faulted call happens only when the output name exists
    int inPlaceResult = kSame;           // the result when the output is the input, if different
};

const Case kCases[] = {
    // The input.
    {"InputOpenDenied", {{Call::open, Role::input, EACCES}}, CReplaceJob::resultInputOpen},
    {"InputStatFails", {{Call::fstat, Role::input, EIO}}, CReplaceJob::resultInputOpen},
    {"InputFirstReadFails", {{.call = Call::read, .role = Role::input, .err = EIO, .after = 0}},
     CReplaceJob::resultInputRead},
    {"InputReadFailsMidway", {{.call = Call::read, .role = Role::input, .err = EIO, .after = kIn / 2}},
     CReplaceJob::resultInputRead},
    {"InputReadFailsAtItsEnd", {{.call = Call::read, .role = Role::input, .err = EIO, .after = kIn}},
     CReplaceJob::resultInputRead},
    {"InputReadInterrupted", {{.call = Call::read, .role = Role::input, .err = EINTR, .nth = 2}},
     CReplaceJob::resultDone},
    {"InputReadsTrickle", {{.call = Call::read, .role = Role::input, .times = 0, .shortTo = 4093}},
     CReplaceJob::resultDone},
    // Looking for holes in the input: where that fails, at the start or midway, every byte is read.
    {"HolesCannotBeTold", {{.call = Call::seek, .role = Role::input, .err = EINVAL, .times = 0}},
     CReplaceJob::resultDone},
    {"HoleCannotBeFound", {{.call = Call::seek, .role = Role::input, .err = EIO, .nth = 3}},
     CReplaceJob::resultDone},
    {"PositionCannotBePutBack", {{.call = Call::seek, .role = Role::input, .err = EIO, .nth = 4, .times = 0}},
     CReplaceJob::resultInputRead},
    // Creating the temporary file: unnamed where the file system can, named otherwise.
    {"TempCreateFails", {{Call::open, Role::temp, ENOSPC}}, kFallback, false, CReplaceJob::resultOutputOpen},
    {"TempUnnamedUnsupported", {{Call::open, Role::temp, EOPNOTSUPP}}, CReplaceJob::resultDone},
    {"TempNamesAllTaken", {{Call::open, Role::temp, EOPNOTSUPP}, {.call = Call::open, .role = Role::temp,
                            .err = EEXIST, .times = 0}},
     kFallback, false, CReplaceJob::resultOutputOpen},
    {"TempNamesTakenThenFree", {{Call::open, Role::temp, EOPNOTSUPP}, {.call = Call::open, .role = Role::temp,
                                 .err = EEXIST, .times = 3}},
     CReplaceJob::resultDone},
    // Writing the temporary file.
    {"WriteFailsAtFirstByte", {{.call = Call::write, .role = Role::temp, .err = ENOSPC, .after = 0}},
     CReplaceJob::resultOutputWrite},
    {"WriteFailsMidway", {{.call = Call::write, .role = Role::temp, .err = ENOSPC, .after = kOut / 2}},
     CReplaceJob::resultOutputWrite},
    {"WriteFailsAtLastByte", {{.call = Call::write, .role = Role::temp, .err = EDQUOT, .after = kOut - 1}},
     CReplaceJob::resultOutputWrite},
    {"WriteMovesNothing", {{.call = Call::write, .role = Role::temp, .err = 0, .after = kOut / 3}},
     CReplaceJob::resultOutputWrite},
    {"WriteInterrupted", {{.call = Call::write, .role = Role::temp, .err = EINTR}}, CReplaceJob::resultDone},
    {"WritesPartial", {{.call = Call::write, .role = Role::temp, .times = 0, .shortTo = 777}},
     CReplaceJob::resultDone},
    // Completing it: owner, permission bits, fsync, its name, rename, close, the folder's fsync. A
    // step that fails leaves the output as it was; nothing changes the route silently.
    {"OwnerCannotBeSetButIsTheSame", {{Call::fchown, Role::temp, EPERM}}, CReplaceJob::resultDone, true},
    {"PermissionsFail", {{Call::fchmod, Role::temp, EPERM}}, CReplaceJob::resultOutputOpen, true},
    {"FsyncFails", {{Call::fsync, Role::temp, EIO}}, CReplaceJob::resultOutputWrite, true},
    {"FsyncUnsupported", {{Call::fsync, Role::temp, EINVAL}}, CReplaceJob::resultDone, true},
    {"NamingFails", {{.call = Call::link, .role = Role::temp, .err = ENOSPC, .times = 0}},
     CReplaceJob::resultOutputOpen},
    {"NamesTakenWhenNaming", {{.call = Call::link, .role = Role::temp, .err = EEXIST, .times = 5}},
     CReplaceJob::resultDone},
    // The content was synced before the rename: a close that fails afterwards says nothing about it.
    {"CloseFails", {{.call = Call::close, .role = Role::temp, .err = EIO, .times = 0}}, CReplaceJob::resultDone},
    {"CloseInterrupted", {{.call = Call::close, .role = Role::temp, .err = EINTR, .times = 0}},
     CReplaceJob::resultDone},
    {"RenameDenied", {{Call::rename, Role::temp, EACCES}}, CReplaceJob::resultOutputOpen},
    // A name that cannot take another file (a mount point, another user's file in a sticky
    // folder) has the finished content written into the file itself, in place too, with the old
    // content kept aside and put back should that write fail.
    {"RenameCrossDevice", {{Call::rename, Role::temp, EXDEV}}, CReplaceJob::resultDone, true},
    {"RenameBusy", {{Call::rename, Role::temp, EBUSY}}, CReplaceJob::resultDone, true},
    {"WriteThroughFailsMidway", {{Call::rename, Role::temp, EBUSY},
                                 {.call = Call::write, .role = Role::target, .err = ENOSPC, .nth = 2}},
     CReplaceJob::resultOutputWrite, true},
    {"WriteThroughCannotCut", {{Call::rename, Role::temp, EXDEV}, {Call::truncate, Role::target, EIO}},
     CReplaceJob::resultOutputWrite, true},
    // Without a copy of the old content kept aside, only a separate output is written.
    {"WriteThroughWithoutACopy", {{Call::rename, Role::temp, EXDEV}, {.call = Call::open, .role = Role::temp,
                                   .err = ENOSPC, .nth = 2, .times = 0}},
     CReplaceJob::resultDone, true, CReplaceJob::resultOutputOpen},
    // Once the new content holds the name the run has succeeded; a folder that cannot be synced
    // changes nothing about that.
    {"FolderSyncFails", {{Call::fsync, Role::folder, EIO}}, CReplaceJob::resultDone},
    {"FolderOpenFails", {{Call::open, Role::folder, EACCES}}, CReplaceJob::resultDone},
    // The log: a run whose log fails still does its work.
    {"LogWriteFails", {{.call = Call::write, .role = Role::log, .err = ENOSPC, .nth = 3, .times = 0}},
     CReplaceJob::resultDone},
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
        const int fds = fault::OpenDescriptors();

        int result;
        std::vector<int> fired;
        {
            fault::Injector injector("in.txt", output, "run.log", c.faults);
            CReplaceJob job;
            result = job.Run({.strInputFile = "in.txt", .strOutputFile = output,
                              .strReplaceString = kReplace.c_str(), .strFindString = kFind.c_str(),
                              .strLogFile = "run.log"});
            fired = injector.Fired();
        }

        const bool inPlace = std::string(output) == "in.txt";
        const int wantResult = ExpectedResult(c.result, c.inPlaceResult, inPlace, fired);
        EXPECT_EQ(result, wantResult);
        EXPECT_EQ(fault::OpenDescriptors(), fds) << "a descriptor was left open";
        auto after = fault::Snapshot();
        const std::string log = after["run.log"];
        after.erase("run.log");
        auto want = before;
        if (result == CReplaceJob::resultDone)
            want[output] = Output();
        EXPECT_EQ(fault::Differences(want, after), "");
        if (c.faults[0].role != Role::log) {
            EXPECT_EQ(LastLine(log), LastLineFor(wantResult, "in.txt", output));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, InjectedFault, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
