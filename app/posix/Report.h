// What the program's POSIX report shares with its progress line.
#pragma once
#include <cstddef>
#include <string>

namespace posix {

// The progress line on a terminal, driven by the job through AfxProgressStart, AfxProgressRead
// and AfxProgressEnd. The line appears once the run has read for about a second, only when
// standard error is a terminal and none of the run's files (input, output, log) is one; where
// TERM is dumb or unset it uses no escape sequence. It is erased when reading ends, when a
// signal ends the process and when the process exits.
// Erases the progress line, when one shows, so that other text can go to standard error. Safe to
// call from a signal handler, and more than once.
void ProgressClear();

// Writes text to standard output, all of it; where it cannot (a full disk, a closed pipe), one
// line on standard error says why and the exit status is EX_IOERR (74).
void WriteStandardOutput(const std::string& text);

} // namespace posix
