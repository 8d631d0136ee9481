// Starting the program without waiting for it, so a test can feed, watch or kill the run.
#pragma once
#include "Runner.h"
#include <sys/types.h>

namespace e2e {

// Starts the program with args in folder dir; stdinFd (when not -1) becomes its standard input.
// A traced run stops at its start for this process to trace (ptrace) it.
pid_t Start(const std::string& dir, const std::vector<std::string>& args, int stdinFd = -1, bool traced = false);
// Waits for a started run; kills it once timeoutSeconds have passed.
RunResult Wait(pid_t pid, int timeoutSeconds = 120);

} // namespace e2e
