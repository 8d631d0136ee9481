// How the output is staged: a private temporary file beside the output, synced before it takes the
// name, the directory synced after, and names already present in the directory never touched.
#include "Folder.h"
#include "ReplaceJob.h"
#include "SysCalls.h"
#include "SysFaults.h"
#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using fault::Call;
using fault::Role;

namespace {

// One run from in.txt into sub/out.txt, b replaced by B, without a log; its result code.
int RunIntoSub()
{
    CReplaceJob job;
    return job.Run({.strInputFile = "in.txt",
                    .strOutputFile = "sub/out.txt",
                    .strReplaceString = "B",
                    .strFindString = "b",
                    .strLogFile = ""});
}

// The system's random source, replaced by a counter so that a test knows the temporary names a
// run will try: the n-th call fills every byte with n.
unsigned s_nextRandom = 0;

ssize_t CountingRandom(void* buf, size_t size, unsigned /*flags*/)
{
    std::memset(buf, static_cast<int>(s_nextRandom++), size);
    return static_cast<ssize_t>(size);
}

// The name a run gives its temporary file in sub/ when the random source counts from n, as the
// directory shows it just before that file takes the output's name. A name is made from one draw of
// the random source, so these are, in turn, the names a run counting from 0 tries.
std::string TempNameFromDraw(unsigned n, std::vector<fault::Fault> faults)
{
    fault::CurrentDirectory scratch;
    fault::Write("in.txt", "abc");
    fault::Write("sub/out.txt", "earlier");
    std::string seen;
    faults.push_back({.call = Call::rename, .role = Role::temp, .hold = [&seen] {
                          for (const auto& entry : fs::directory_iterator("sub"))
                              if (entry.path().filename() != "out.txt")
                                  seen = "sub/" + entry.path().filename().string();
                      }});
    fault::Injector injector("in.txt", "sub/out.txt", "", faults);
    s_nextRandom = n;
    posix::g_sys.getrandom = CountingRandom;
    EXPECT_EQ(RunIntoSub(), CReplaceJob::resultDone);
    return seen;
}

// The position of the first trace line starting with prefix after position from, or -1.
long Find(const std::vector<std::string>& trace, const std::string& prefix, long from = -1)
{
    for (size_t i = static_cast<size_t>(from + 1); i < trace.size(); ++i)
        if (trace[i].rfind(prefix, 0) == 0)
            return static_cast<long>(i);
    return -1;
}

std::string Joined(const std::vector<std::string>& trace)
{
    std::string s;
    for (const auto& t : trace)
        s += t + "\n";
    return s;
}

TEST(Staging, TempFileIsPrivateAndBesideTheOutputWhateverTheUmask)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("sub/out.txt", "earlier");
    const mode_t oldMask = umask(0);
    fault::Injector injector("in.txt", "sub/out.txt", "");
    const int result = RunIntoSub();
    umask(oldMask);
    EXPECT_EQ(result, CReplaceJob::resultDone);
    // Unnamed while it is written, so nothing is left should the process be killed.
    EXPECT_EQ(injector.TempNameAtFirstWrite(), "(unnamed)");
    EXPECT_EQ(injector.TempModeAtFirstWrite(), 0600u);
    const auto trace = injector.Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "link temp"), trace.end()) << Joined(trace);
    EXPECT_EQ(fault::Read("sub/out.txt"), "aBc");
}

// A crash or power loss at any moment leaves the old content or the new one under the name:
// the new content is on disk before the rename, and the rename is on disk once the run ends.
TEST(Staging, ContentSyncedBeforeRenameAndFolderAfter)
{
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing name" : "a new name");
        fault::CurrentDirectory folder;
        fault::Write("in.txt", "abc");
        fs::create_directories("sub");
        if (existing)
            fault::Write("sub/out.txt", "earlier");
        fault::Injector injector("in.txt", "sub/out.txt", "");
        EXPECT_EQ(RunIntoSub(), CReplaceJob::resultDone);
        const auto trace = injector.Trace();
        // An existing name is renamed over; a new one is linked to the unnamed file itself.
        const long rename = Find(trace, existing ? "rename temp out.txt" : "link target");
        ASSERT_GE(rename, 0) << Joined(trace);
        const long sync = Find(trace, "fsync temp");
        EXPECT_GE(sync, 0) << Joined(trace);
        EXPECT_LT(sync, rename) << Joined(trace);
        const long openFolder = Find(trace, "open directory", rename);
        EXPECT_GT(openFolder, rename) << Joined(trace);
        EXPECT_GT(Find(trace, "fsync directory", openFolder), openFolder) << Joined(trace);
        EXPECT_EQ(fault::Read("sub/out.txt"), "aBc");
    }
}

// In place, nothing is written before the first change, and a temporary file that cannot be made is
// needed only then: a run that changes nothing succeeds with its count where no temporary file can
// be made at all (a full disk), and leaves the file alone; one that has a change to make is refused
// then, the file unchanged.
TEST(Staging, InPlaceMakesNothingBeforeTheFirstChange)
{
    for (const bool changes : {false, true}) {
        SCOPED_TRACE(changes ? "a change" : "nothing to change");
        fault::CurrentDirectory folder;
        fault::Write("in.txt", "abc");
        struct stat before
        {};
        ASSERT_EQ(stat("in.txt", &before), 0);
        int result;
        testing::internal::CaptureStderr();
        {
            fault::Injector injector("in.txt", "in.txt", "run.log",
                                     {{.call = Call::open, .role = Role::temp, .err = ENOSPC, .times = 0}});
            CReplaceJob job;
            result = job.Run({.strInputFile = "in.txt",
                              .strOutputFile = "in.txt",
                              .strReplaceString = "B",
                              .strFindString = changes ? "b" : "z",
                              .strLogFile = "run.log"});
        }
        testing::internal::GetCapturedStderr();
        struct stat after
        {};
        ASSERT_EQ(stat("in.txt", &after), 0);
        EXPECT_EQ(fault::Read("in.txt"), "abc");
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        const std::string log = fault::Read("run.log");
        if (changes) {
            EXPECT_EQ(result, CReplaceJob::resultOutputOpen);
            EXPECT_NE(log.find("ERROR=Failed to open file [in.txt]"), std::string::npos) << log;
        } else {
            EXPECT_EQ(result, CReplaceJob::resultDone);
            EXPECT_NE(log.find("Replace count =0"), std::string::npos) << log;
        }
    }
}

// In place, the syscall table shows nothing made before the first change: no temporary file
// (unnamed or named), no clone, no write, whether the change would keep the length (where the
// temporary file would be a clone of the input) or not; and where a change comes, the temporary file
// is made only after the input was first read. Nothing at all where none comes.
TEST(Staging, InPlaceMakesNoFileBeforeTheFirstChange)
{
    for (const bool unnamed : {true, false})
        for (const char* find : {"b", "bc", "z", "zz"}) {
            const bool changes = find[0] == 'b';
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + " temporary file, find " + find);
            fault::CurrentDirectory folder;
            fault::Write("in.txt", "abcabc");
            std::vector<std::string> seen;
            const auto see = [&seen](const char* what) { return [&seen, what] { seen.push_back(what); }; };
            std::vector<fault::Fault> faults = {
                {.call = Call::read, .role = Role::input, .times = 0, .hold = see("read input")},
                {.call = Call::open, .role = Role::temp, .times = 0, .hold = see("open temp")},
                {.call = Call::clone, .role = Role::temp, .err = 0, .times = 0},
            };
            if (!unnamed)
                faults.insert(faults.begin() + 1, {.call = Call::open, .role = Role::temp, .err = EOPNOTSUPP});
            int result;
            std::vector<std::string> trace;
            long long written;
            {
                fault::Injector injector("in.txt", "in.txt", "", faults);
                CReplaceJob job;
                result = job.Run({.strInputFile = "in.txt",
                                  .strOutputFile = "in.txt",
                                  .strReplaceString = "Y",
                                  .strFindString = find,
                                  .strLogFile = ""});
                trace = injector.Trace();
                written = injector.Moved(Call::write, Role::temp) + injector.Moved(Call::write, Role::target) +
                    injector.Moved(Call::write, Role::input);
                const std::vector<int> fired = injector.Fired();
                EXPECT_EQ(fired.back(), changes ? 1 : 0) << "clones made";
            }
            EXPECT_EQ(result, CReplaceJob::resultDone);
            const auto firstOpen = std::find(seen.begin(), seen.end(), "open temp");
            if (!changes) {
                EXPECT_EQ(firstOpen, seen.end()) << Joined(seen);
                for (const std::string& t : trace)
                    EXPECT_EQ(t.find("temp"), std::string::npos) << Joined(trace);
                EXPECT_EQ(written, 0);
                EXPECT_EQ(fault::Snapshot(), (std::map<std::string, std::string>{{"in.txt", "abcabc"}}));
            } else {
                ASSERT_NE(firstOpen, seen.end()) << Joined(seen);
                EXPECT_EQ(seen.front(), "read input") << Joined(seen);
                EXPECT_EQ(fault::Read("in.txt"), find[1] ? "aYaY" : "aYcaYc");
            }
        }
}

// An output that someone else makes while the run writes a new one is never replaced: it stays as
// its maker wrote it, the new content goes, and the run says why (result 2), whether the new file
// is linked to its name from an unnamed file or renamed from a temporary name.
TEST(Staging, NewcomerOutputIsNotReplaced)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "linked from an unnamed file" : "renamed from a temporary name");
        fault::CurrentDirectory folder;
        fault::Write("in.txt", "abc");
        fs::create_directories("sub");
        const auto plant = [] { fault::Write("sub/out.txt", "the newcomer's"); };
        std::vector<fault::Fault> faults;
        if (unnamed) {
            faults.push_back({.call = Call::link, .role = Role::target, .hold = plant});
        } else {
            faults.push_back({Call::open, Role::temp, EOPNOTSUPP});
            faults.push_back({.call = Call::rename, .role = Role::temp, .hold = plant});
        }
        testing::internal::CaptureStderr();
        int result;
        {
            fault::Injector injector("in.txt", "sub/out.txt", "", faults);
            result = RunIntoSub();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, CReplaceJob::resultOutputOpen);
        EXPECT_EQ(fault::Snapshot(),
                  (std::map<std::string, std::string>{{"in.txt", "abc"}, {"sub/out.txt", "the newcomer's"}}));
        EXPECT_EQ(said,
                  "strindle: cannot create output 'sub/out.txt': File exists; another file took its name during "
                  "the run and is left as its maker wrote it; the new content is discarded\n");
    }
}

// A directory sync that fails once the new content has the output's name: the output is written, but
// not known to be durable, which the result and one line say; a file system that cannot sync
// directories (EINVAL) says nothing of the kind.
TEST(Staging, FolderSyncFailureIsSaid)
{
    for (const bool existing : {true, false})
        for (const int err : {EIO, EINVAL}) {
            SCOPED_TRACE(std::string(existing ? "over an existing name " : "a new name ") + strerror(err));
            fault::CurrentDirectory folder;
            fault::Write("in.txt", "abc");
            fs::create_directories("sub");
            if (existing)
                fault::Write("sub/out.txt", "earlier");
            testing::internal::CaptureStderr();
            int result;
            {
                fault::Injector injector("in.txt", "sub/out.txt", "", {{Call::fsync, Role::directory, err}});
                result = RunIntoSub();
            }
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(fault::Read("sub/out.txt"), "aBc");
            if (err == EINVAL) {
                EXPECT_EQ(result, CReplaceJob::resultDone);
                EXPECT_EQ(said, "");
            } else {
                EXPECT_EQ(result, CReplaceJob::resultNotDurable);
                EXPECT_EQ(said,
                          "strindle: cannot sync the directory of output 'sub/out.txt': Input/output error; it "
                          "holds the new content, not known to be on disk\n");
            }
        }
}

// A log whose writes fail is said once; the run goes on.
TEST(Staging, LogWriteFailureIsSaidOnce)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    testing::internal::CaptureStderr();
    int result;
    {
        fault::Injector injector("in.txt", "out.txt", "run.log",
                                 {{.call = Call::write, .role = Role::log, .err = ENOSPC, .nth = 3, .times = 0}});
        CReplaceJob job;
        result = job.Run({.strInputFile = "in.txt",
                          .strOutputFile = "out.txt",
                          .strReplaceString = "B",
                          .strFindString = "b",
                          .strLogFile = "run.log"});
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, CReplaceJob::resultDone);
    EXPECT_EQ(fault::Read("out.txt"), "aBc");
    EXPECT_EQ(said, "strindle: cannot write log 'run.log': No space left on device; going on without it\n");
}

// The inode flags of path, or -1 where its file system has none.
long FlagsOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    close(fd);
    return ok ? flags : -1;
}

bool SetFlags(const std::string& path, long flags)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int value = static_cast<int>(flags);
    const bool ok = ioctl(fd, FS_IOC_SETFLAGS, &value) == 0;
    close(fd);
    return ok;
}

struct FlagCase
{
    const char* name;
    bool inPlace;
    std::vector<fault::Fault> faults;
    bool writtenInto;   // the content goes into the output itself, which keeps its flags
};

class InodeFlags : public testing::TestWithParam<FlagCase>
{};

// The output's no-dump and sync flags go to the new file (sync last); where the new file cannot
// take them, the content is written into the output itself, which keeps them.
TEST_P(InodeFlags, KeptByTheNewFileOrByWritingIntoTheOutput)
{
    const FlagCase& c = GetParam();
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    const std::string out = c.inPlace ? "in.txt" : "out.txt";
    const long before = FlagsOf(out);
    if (before < 0 || !SetFlags(out, before | FS_NODUMP_FL | FS_SYNC_FL))
        GTEST_SKIP() << "the file system of " << folder.Path() << " takes no no-dump or sync flag";
    const long want = FlagsOf(out);
    const std::string id = fault::FileId(out);
    int result;
    {
        fault::Injector injector("in.txt", out, "", c.faults);
        CReplaceJob job;
        result = job.Run({.strInputFile = "in.txt",
                          .strOutputFile = out.c_str(),
                          .strReplaceString = "B",
                          .strFindString = "b",
                          .strLogFile = ""});
        EXPECT_EQ(injector.Fired().size(), c.faults.size());
        for (const int fired : injector.Fired())
            EXPECT_EQ(fired, 1);
    }
    EXPECT_EQ(result, CReplaceJob::resultDone);
    EXPECT_EQ(fault::Read(out), "aBc");
    EXPECT_EQ(FlagsOf(out), want);
    EXPECT_EQ(fault::FileId(out) == id, c.writtenInto);
    EXPECT_EQ(fault::Snapshot().size(), 2u) << "a file was left behind";
    SetFlags(out, before);
}

const FlagCase kFlagCases[] = {
    {"Kept", false, {}, false},
    {"KeptInPlace", true, {}, false},
    {"CannotBeSet", false, {{Call::setFlags, Role::temp, EPERM}}, true},
    {"CannotBeSetInPlace", true, {{Call::setFlags, Role::temp, EOPNOTSUPP}}, true},
    {"SyncFlagCannotBeSet", false, {{.call = Call::setFlags, .role = Role::temp, .err = EPERM, .nth = 2}}, true},
};

INSTANTIATE_TEST_SUITE_P(Routes, InodeFlags, testing::ValuesIn(kFlagCases),
                         [](const testing::TestParamInfo<FlagCase>& i) { return std::string(i.param.name); });

// Files and links at the temporary names (a killed run's leftovers, or another user's trap) are
// passed over, whether the temporary file is named from the start or only at the end.
TEST(Staging, NamesAlreadyTakenAreLeftAlone)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "named at the end" : "named from the start");
        std::vector<fault::Fault> faults;
        if (!unnamed)
            faults.push_back({Call::open, Role::temp, EOPNOTSUPP});
        const std::string taken[] = {TempNameFromDraw(0, faults), TempNameFromDraw(1, faults)};
        ASSERT_NE(taken[0], "");
        ASSERT_NE(taken[0], taken[1]);
        fault::CurrentDirectory folder;
        fault::Write("in.txt", "abc");
        fault::Write("sub/out.txt", "earlier");
        fault::Write(taken[0], "a killed run's leftover");
        fault::Write("victim.txt", "must stay");
        fs::create_symlink("../victim.txt", taken[1]);
        int result;
        {
            fault::Injector injector("in.txt", "sub/out.txt", "", faults);
            s_nextRandom = 0;
            posix::g_sys.getrandom = CountingRandom;
            result = RunIntoSub();
        }
        EXPECT_EQ(result, CReplaceJob::resultDone);
        EXPECT_EQ(s_nextRandom, 3u) << "the third name was not the one taken";
        const std::map<std::string, std::string> want{{"in.txt", "abc"},
                                                      {"sub/out.txt", "aBc"},
                                                      {taken[0], "a killed run's leftover"},
                                                      {taken[1], "-> ../victim.txt"},
                                                      {"victim.txt", "must stay"}};
        EXPECT_EQ(fault::Snapshot(), want);
    }
}

// Every signal whose default action ends the process: those another process or the terminal sends,
// the faults, and the real-time ones. SIGKILL aside, which nothing can catch, and SIGPIPE and
// SIGXFSZ, which the run ignores so that they fail the write instead.
std::vector<int> EndingSignals()
{
    std::vector<int> sigs{SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
                          SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        sigs.push_back(sig);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer handles these itself from the start, and the program leaves a signal that is
    // handled when it starts as it is.
    for (const int sig : {SIGBUS, SIGFPE, SIGSEGV})
        sigs.erase(std::find(sigs.begin(), sigs.end(), sig));
#endif
    return sigs;
}

std::string SignalName(int sig)
{
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? abbrev : "RT" + std::to_string(sig - SIGRTMIN);
}

// Where a signal reaches a run whose temporary file has a name: as it is created under one (where
// the file system has no unnamed files), while it is written, and as the unnamed file gets one just
// before it replaces the output.
struct SignalStep
{
    const char* name;
    std::vector<fault::Fault> faults;   // the last one brings the signal
};

const fault::Fault kNoUnnamedFile = {Call::open, Role::temp, EOPNOTSUPP};

const SignalStep kSignalSteps[] = {
    // In place, the file is made at the first change, after the input is first read.
    {"BeforeItIsMade", {kNoUnnamedFile, {.call = Call::read, .role = Role::input}}},
    {"AsItIsCreated", {kNoUnnamedFile, {.call = Call::open, .role = Role::temp}}},
    {"WhileItIsWritten", {kNoUnnamedFile, {.call = Call::write, .role = Role::temp, .nth = 2}}},
    {"AsItIsNamed", {{.call = Call::link, .role = Role::temp}}},
};

// Runs the in-place replacement in a child that the signal reaches at the step; its wait status.
int RunSignalledAt(const SignalStep& step, int sig)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The signals that dump core end the run all the same, without writing one.
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::vector<fault::Fault> faults = step.faults;
        faults.back().signal = sig;
        fault::Injector injector("in.txt", "in.txt", "", faults);
        CReplaceJob job;
        const int result = job.Run({.strInputFile = "in.txt",
                                    .strOutputFile = "in.txt",
                                    .strReplaceString = "B",
                                    .strFindString = "b",
                                    .strLogFile = ""});
        _exit(result);
    }
    int status = -1;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

// A named temporary file is removed by every signal that ends the run, at whatever step it comes,
// and the run ends with that signal.
TEST(Staging, SignalsRemoveANamedTemporaryFile)
{
    const std::string original(3 * 1024 * 1024, 'b');
    for (const SignalStep& step : kSignalSteps)
        for (const int sig : EndingSignals()) {
            SCOPED_TRACE(std::string(step.name) + " " + SignalName(sig));
            fault::CurrentDirectory folder;
            fault::Write("in.txt", original);
            const int status = RunSignalledAt(step, sig);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
            const std::map<std::string, std::string> want{{"in.txt", original}};
            EXPECT_TRUE(fault::Snapshot() == want) << "the input changed or a file was left behind";
        }
}

// A signal that does not end the process (window size, child, urgent data, continue) changes
// nothing: the run completes and leaves no temporary file.
TEST(Staging, OtherSignalsLeaveTheRunAlone)
{
    const std::map<std::string, std::string> want{{"in.txt", std::string(3 * 1024 * 1024, 'B')}};
    for (const SignalStep& step : kSignalSteps)
        for (const int sig : {SIGWINCH, SIGCHLD, SIGURG, SIGCONT}) {
            SCOPED_TRACE(std::string(step.name) + " " + SignalName(sig));
            fault::CurrentDirectory folder;
            fault::Write("in.txt", std::string(3 * 1024 * 1024, 'b'));
            const int status = RunSignalledAt(step, sig);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == CReplaceJob::resultDone) << "status " << status;
            EXPECT_TRUE(fault::Snapshot() == want) << "not replaced, or a file was left behind";
        }
}

}   // namespace
