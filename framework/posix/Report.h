// What the POSIX backend's report keeps for the process entry and the file layer.
#pragma once
#include <cstddef>

namespace posix {

// The exit status the run asked for: its result code, the usage error, or 0.
int RunExitStatus();

// The progress line on a terminal, driven by the job through AfxProgressStart, AfxProgressRead
// and AfxProgressEnd. The line appears once the run has read for about a second, only when
// standard error is a terminal and none of the run's files (input, output, log) is one; where
// TERM is dumb or unset it uses no escape sequence. It is erased when reading ends, when a
// signal ends the process and when the process exits.
// Erases the progress line, when one shows, so that other text can go to standard error. Safe to
// call from a signal handler, and more than once.
void ProgressClear();

} // namespace posix
