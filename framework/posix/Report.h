// What the POSIX backend's report keeps for the process entry and the file layer.
#pragma once
#include <cstddef>

namespace posix {

// The exit status the run asked for: its result code, the usage error, or 0.
int RunExitStatus();

// The progress line on a terminal. CFile calls ProgressRead with every chunk it reads from fd and
// ProgressEnd when fd closes; only the first file read is followed. The line appears once the run
// has read for about a second, only when standard error is a terminal and none of the run's
// files (input, output, log) is one; where TERM is dumb or unset it uses no escape sequence. It is
// erased when the process exits.
void ProgressRead(int fd, std::size_t nBytes);
void ProgressEnd(int fd);
// Erases the progress line, when one shows, so that other text can go to standard error. Safe to
// call from a signal handler, and more than once.
void ProgressClear();

} // namespace posix
