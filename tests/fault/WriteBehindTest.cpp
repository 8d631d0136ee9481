// The write-back started while the output is written: a failure of it is a failed write on every
// route, a file that has no such write-back is simply written, and a signal that arrives while it
// waits ends the run as at any other step.
#include "WriteInto.h"
#include <gtest/gtest.h>

namespace {

// Three stretches of write-back and a bit: two are started, then one is waited on before the third
// starts, on each file the run writes in full.
constexpr unsigned kSize = 26 * kMiB + 5;
const std::string& BigInput()
{
    static const std::string s = Text(kSize, 'b');
    return s;
}
const std::string& BigNew()
{
    static const std::string s = Text(kSize, 'B');
    return s;
}
const std::string& BigOld()
{
    static const std::string s = Text(kSize, 'o');
    return s;
}

void WriteBigFiles()
{
    fault::Write("in.txt", BigInput());
    fault::Write("sub/out.txt", BigOld());
}

// A write-back's calls on a file, counted from 1: started at 8 and 16 MiB, waited on (the first
// stretch) and started at 24 MiB.
constexpr int kFirstStart = 1, kSecondStart = 2, kFirstWait = 3;

struct Case
{
    const char* name;
    bool renames;   // the rename route; else the output's name refuses the new content
    std::vector<Fault> faults;
    int result;
    std::string (*output)();   // the output's content afterwards
    bool backupLeft = false;   // the old content is left in the backup
    int fired = -1;            // how many calls the fault failed, where that is the point
};

std::string Old()
{
    return BigOld();
}
std::string New()
{
    return BigNew();
}
// The write into the output stopped at its second write-back (16 MiB of the new content in, over
// the old, which is never cut first), the restore at its first (8 MiB of the old content back).
std::string OldOverNew()
{
    return BigOld().substr(0, 8 * kMiB) + BigNew().substr(8 * kMiB, 8 * kMiB) + BigOld().substr(16 * kMiB);
}

const Case kCases[] = {
    // The temporary file: any failure of its write-back is a failed write, and the output stays.
    {"TempStartFails", true, {{Call::writeBack, Role::temp, EIO, kFirstStart}}, CReplaceJob::resultOutputWrite, Old},
    {"TempFullDisk", true, {{Call::writeBack, Role::temp, ENOSPC, kSecondStart}}, CReplaceJob::resultOutputWrite, Old},
    {"TempWaitFails", true, {{Call::writeBack, Role::temp, EIO, kFirstWait}}, CReplaceJob::resultOutputWrite, Old},
    {"Interrupted", true, {{Call::writeBack, Role::temp, EINTR, kFirstWait}}, CReplaceJob::resultDone, New},
    // A file without write-back of its own: asked once, then left to the final sync.
    {"NotApplicable",
     true,
     {{.call = Call::writeBack, .role = Role::temp, .err = EINVAL, .times = 0}},
     CReplaceJob::resultDone,
     New,
     false,
     1},
    {"NotSeekable",
     true,
     {{.call = Call::writeBack, .role = Role::temp, .err = ESPIPE, .times = 0}},
     CReplaceJob::resultDone,
     New,
     false,
     1},
    {"NoSuchCall",
     true,
     {{.call = Call::writeBack, .role = Role::temp, .err = ENOSYS, .times = 0}},
     CReplaceJob::resultDone,
     New,
     false,
     1},
    // The write into the output: the backup's copy, the write itself, the restore.
    {"WrittenInto", false, {}, CReplaceJob::resultDone, New},
    {"BackupCopyFails", false, {{Call::writeBack, Role::backup, EIO, kFirstWait}}, CReplaceJob::resultOutputOpen, Old},
    {"WriteIntoFails",
     false,
     {{Call::writeBack, Role::target, ENOSPC, kSecondStart}},
     CReplaceJob::resultOutputWrite,
     Old},
    {"RestoreFails",
     false,
     {{.call = Call::writeBack, .role = Role::target, .err = EIO, .nth = kSecondStart, .times = 0}},
     CReplaceJob::resultOutputWrite,
     OldOverNew,
     true},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class WriteBehindFails : public testing::TestWithParam<Case>
{};

TEST_P(WriteBehindFails, IsAFailedWrite)
{
    const Case& c = GetParam();
    fault::CurrentDirectory folder;
    WriteBigFiles();
    fs::create_directories("spare");
    std::vector<Fault> faults;
    if (!c.renames)
        faults.push_back(kRefusedRename);
    faults.insert(faults.end(), c.faults.begin(), c.faults.end());
    testing::internal::CaptureStderr();
    int result;
    std::vector<int> fired;
    {
        fault::Injector injector("in.txt", "sub/out.txt", "", faults);
        injector.RedirectSpareFolder(folder.Path() + "/spare");
        result = RunJob();
        fired = injector.Fired();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << said;
    for (size_t i = 0; i < fired.size(); ++i)
        EXPECT_GT(fired[i], 0) << "fault " << i << " was never reached";
    if (c.fired >= 0) {
        EXPECT_EQ(fired.back(), c.fired) << "asked again where it does not apply";
    }
    Files want{{"in.txt", BigInput()}, {"sub/out.txt", c.output()}};
    if (c.backupLeft)
        want[kBackup] = BigOld();
    EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, WriteBehindFails, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A signal at a write-back: on the rename route the output stays and nothing is left; during the
// write into the output a handled signal waits for the write to end, and SIGKILL leaves the
// complete backup.
struct Stop
{
    const char* name;
    bool renames;
    Role role;
    int sig;
    std::string (*output)();
    bool backupLeft;
};

const Stop kStops[] = {
    {"TempKilled", true, Role::temp, SIGKILL, Old, false},
    {"TempTerminated", true, Role::temp, SIGTERM, Old, false},
    {"BackupKilled", false, Role::backup, SIGKILL, Old, false},
    {"BackupTerminated", false, Role::backup, SIGTERM, Old, false},
    {"WriteIntoKilled", false, Role::target, SIGKILL, nullptr, true},
    {"WriteIntoTerminated", false, Role::target, SIGTERM, New, false},
};

TEST(WriteBehind, SignalAtAWriteBackEndsTheRunAsAtAnyStep)
{
    for (const Stop& s : kStops) {
        SCOPED_TRACE(s.name);
        fault::CurrentDirectory folder;
        WriteBigFiles();
        fs::create_directories("spare");
        const Killed k = RunKilledAt({s.name, {{.call = Call::writeBack, .role = s.role, .nth = kFirstWait}}, false},
                                     s.sig, s.renames);
        EXPECT_TRUE(WIFSIGNALED(k.status) && WTERMSIG(k.status) == s.sig) << "status " << k.status << k.stderrText;
        Files after = fault::Snapshot();
        after.erase("spare");
        EXPECT_EQ(TemporaryNames(after), std::vector<std::string>{});
        if (s.backupLeft) {
            ASSERT_TRUE(after.count(kBackup)) << "no backup";
            EXPECT_TRUE(after[kBackup] == BigOld()) << "the backup is not the old content";
            continue;
        }
        const Files want{{"in.txt", BigInput()}, {"sub/out.txt", s.output()}};
        EXPECT_EQ(fault::Differences(want, after), "");
    }
}

}   // namespace
