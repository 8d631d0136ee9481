// What the process does when a signal ends it: named temporary files removed, the progress line erased.
#pragma once

namespace posix {

// Installs, once, the handler for every signal that another process or the terminal may send to
// end the process, except those ignored when it started (they stay ignored). The handler removes
// the named temporary files, erases the progress line, and ends the process with the same signal.
// SIGPIPE and SIGXFSZ are ignored instead: a closed pipe or a file-size limit fails the write.
void InstallFatalSignalHandlers();

// Names what the handler calls, before it ends the process or says that it holds a signal, to
// erase what shows on the terminal; pfnErase must be safe in a signal handler. Null calls nothing.
void EraseOnSignal(void (*pfnErase)());

// Names a temporary file in the directory whose file descriptor is dirFd, for the handler to
// remove (two at most; a name that finds no room stays behind only should a signal end the process).
void RemoveOnSignal(int dirFd, const char* pszName);
// Forgets the temporary file of that name, before it is renamed, removed or its directory closed.
void ForgetOnSignal(const char* pszName);

// Holds the signals the handler covers: one that arrives is said on standard error and noted, and
// ends the process only at ReleaseFatalSignals. Stop signals and faults are not covered.
void HoldFatalSignals();
void ReleaseFatalSignals();

// The whole line the handler says when a signal arrives while it holds them; the program defines
// it with its other messages.
extern const char* const g_pszFinishingWrite;

} // namespace posix
