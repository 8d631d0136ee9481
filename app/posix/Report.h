// What the program's POSIX report shares with its progress line.
#pragma once
#include "afxplatform.h"
#include <cstddef>
#include <cstdint>
#include <string>
class CFile;

namespace posix {

// The progress line on a terminal, driven by the job through CPlatform's ProgressStart,
// ProgressRead and ProgressEnd, which these are. The line appears once the run has read for about a second, only when
// standard error is a terminal and none of the run's files (input, output, log) is one; where
// TERM is dumb or unset it uses no escape sequence. It is erased when reading ends, when a
// signal ends the process and when the process exits.
void ProgressStart(const CFile& input);
void ProgressRead(UINT nBytes);
void ProgressEnd();
// Erases the progress line, when one shows, so that other text can go to standard error. Safe to
// call from a signal handler, and more than once.
void ProgressClear();

// The exit status of a run that wrote all it had to write on standard output: 0.
constexpr int kOutputWritten = 0;

// Writes text to standard output, all of it, and returns kOutputWritten; where it cannot (a full
// disk, a closed pipe), one line on standard error says why and it returns EX_IOERR (74).
int WriteStandardOutput(const std::string& text);

// Write the program's version (--version), and a dry run's count, on standard output, in GNU's
// form (Version.cpp); each returns WriteStandardOutput's exit status.
int ShowVersion();
int ShowCount(uint64_t nCount);

}   // namespace posix
