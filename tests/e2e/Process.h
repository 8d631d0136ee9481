// Starting the program without waiting for it, so a test can feed, watch or kill the run.
#pragma once
#include "Runner.h"
#include <sys/types.h>

namespace e2e {

struct StartOptions
{
    int stdinFd = -1;                   // becomes the run's standard input when not -1
    int stdoutFd = -1;                  // becomes its standard output when not -1
    int stderrFd = -1;                  // becomes its standard error when not -1
    bool traced = false;                // the run stops at its start for this process to trace (ptrace) it
    long long fileSizeLimit = -1;       // RLIMIT_FSIZE for the run, in bytes; -1 for none
    int runAs = -1;                     // a user (and group) id the run takes before it starts, -1 for this one
    bool closeStderr = false;           // the run starts with its standard error closed
    bool closeStdin = false;            // ... with its standard input closed
    bool closeStdout = false;           // ... with its standard output closed
    bool controllingTerminal = false;   // the run leads a session of its own whose terminal is its standard error
    std::vector<std::string> environment = {};   // "NAME=value" set, or "NAME" removed, for the run only
};

// Starts the program with args in directory dir.
pid_t Start(const std::string& dir, const std::vector<std::string>& args, const StartOptions& opt = {});
// Waits for a started run; kills it once timeoutSeconds have passed.
RunResult Wait(pid_t pid, int timeoutSeconds = 120);

}   // namespace e2e
