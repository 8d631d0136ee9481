// What the process does when a signal ends it: named temporary files removed, what shows on the
// terminal erased. One service of the framework's POSIX backend for the whole process: the output
// hands it its temporary files, the program what it shows.
#pragma once
#include <csignal>

namespace posix {

// Installs, once, the handler for every signal whose default action ends the process (SIGKILL
// aside), the real-time ones and the faults among them, except those ignored or handled when it
// started (they stay so). The handler removes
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

// While it lives, the signals the handler covers wait: a file is created or named, and handed to
// the handler or taken from it, as one step that no signal splits.
class CFatalSignalsDeferred
{
public:
    CFatalSignalsDeferred();
    ~CFatalSignalsDeferred();
    CFatalSignalsDeferred(const CFatalSignalsDeferred&) = delete;
    CFatalSignalsDeferred& operator=(const CFatalSignalsDeferred&) = delete;

private:
    sigset_t m_previous;
};

// Holds the signals the handler covers: one that arrives is said on standard error and noted, and
// ends the process only at ReleaseFatalSignals. Stop signals and faults are not held.
void HoldFatalSignals();
void ReleaseFatalSignals();

// Names the whole line the handler says when a signal arrives while it holds them (the program
// words it; null, as at start, says nothing). pszLine must live as long as the process.
void SayOnHeldSignal(const char* pszLine);

}   // namespace posix
