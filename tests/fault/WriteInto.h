// What the tests of the write into an output share: the files, the run, a run stopped by a signal.
#pragma once
#include "Folder.h"
#include "ReplaceJob.h"
#include "SysFaults.h"
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fault::Call;
using fault::Fault;
using fault::Role;

using Files = std::map<std::string, std::string>;

constexpr unsigned kMiB = 1024 * 1024;
const char kBackup[] = "sub/out.txt.strindle-backup";

// The private directory the backups in the spare directory go to.
inline std::string PrivateSpare()
{
    return "spare/strindle-backups-" + std::to_string(geteuid());
}

// The rename that another user's file in a sticky directory, or a mount point, refuses: the content
// then goes into the output itself.
const Fault kRefusedRename = {Call::rename, Role::temp, EPERM};

// 1.5 MiB of new content and of old: the write into the output and the restore each take two
// writes.
inline std::string Text(unsigned size, char fill)
{
    std::string s(size, fill);
    for (unsigned i = 0; i < size; i += 64)
        s[i] = '\n';
    return s;
}
const std::string kInput = Text(3 * kMiB / 2, 'b');
const std::string kNew = Text(3 * kMiB / 2, 'B');
const std::string kOld = Text(3 * kMiB / 2, 'o');

inline void WriteFiles()
{
    fault::Write("in.txt", kInput);
    fault::Write("sub/out.txt", kOld);
}

inline int RunJob()
{
    CReplaceJob job;
    return job.Run({.strInputFile = "in.txt",
                    .strOutputFile = "sub/out.txt",
                    .strReplaceString = "B",
                    .strFindString = "b",
                    .strLogFile = ""});
}

// The spare directory is the test's own spare/, there or not.
inline int RunWith(std::vector<Fault> faults)
{
    fault::Injector injector("in.txt", "sub/out.txt", "", std::move(faults));
    injector.RedirectSpareFolder(fs::current_path().string() + "/spare");
    return RunJob();
}

// The names in the directory that a temporary file of a run would have.
inline std::vector<std::string> TemporaryNames(const Files& files)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        if (name.find(".strindle-") != std::string::npos && name.find(".strindle-backup") == std::string::npos)
            names.push_back(name);
    return names;
}

// Where a signal arrives, counted in writes into the output (each of 1 MiB at most).
struct Step
{
    const char* name;
    std::vector<Fault> faults;   // besides the refused rename; the last one raises the signal
    bool restores;               // the write fails first, and the signal comes while it is undone
};

inline Fault SignalAtWrite(int nth)
{
    return {.call = Call::write, .role = Role::target, .nth = nth};
}

// Faults count only the calls they see (an earlier fault that fails a call keeps it from the later ones): after the failing write, the signal's fault sees the
// first write of the restore as its second.
const Step kSteps[] = {
    {"FirstWrite", {SignalAtWrite(1)}, false},
    {"MidWrite", {SignalAtWrite(2)}, false},
    {"MidRestore", {{Call::write, Role::target, ENOSPC, 2}, SignalAtWrite(2)}, true},
};

const int kHandled[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                        SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP};

struct Killed
{
    int status = 0;
    std::string stderrText;
};

// Runs the job in a child that the signal reaches at the step, and waits for it; the output's name
// refuses the finished content unless bRenames.
inline Killed RunKilledAt(const Step& step, int sig, bool bRenames = false)
{
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The signals that dump core end the run all the same, without writing one.
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        std::vector<Fault> faults;
        if (!bRenames)
            faults.push_back(kRefusedRename);
        faults.insert(faults.end(), step.faults.begin(), step.faults.end());
        faults.back().signal = sig;
        RunWith(faults);
        _exit(100);
    }
    close(pipeFds[1]);
    Killed k;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        k.stderrText.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    EXPECT_EQ(waitpid(pid, &k.status, 0), pid);
    return k;
}

// Names that hold a backup, whole or not, or its temporary name.
inline std::vector<std::string> BackupNames(const Files& files)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        if (name.find(".strindle-backup") != std::string::npos)
            names.push_back(name);
    return names;
}

}   // namespace
