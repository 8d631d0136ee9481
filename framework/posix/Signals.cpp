// The fatal-signal handler: async-signal-safe cleanup of named temporary files and of what shows
// on the terminal (the progress line), for the whole process.
#include "Signals.h"
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signals whose default action ends the process, besides the real-time ones (SIGPIPE and
// SIGXFSZ are ignored instead). The faults among them are never held: the instruction that
// raised one would only raise it again.
constexpr int kFatalSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,  SIGXCPU,
                                 SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP, SIGSTKFLT};
constexpr int kFaultSignals[] = {SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};

bool IsFault(int sig)
{
    for (const int fault : kFaultSignals)
        if (sig == fault)
            return true;
    return false;
}

// Every signal the handler covers.
sigset_t CoveredSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kFatalSignals)
        sigaddset(&set, sig);
    for (const int sig : kFaultSignals)
        sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        sigaddset(&set, sig);
    return set;
}

struct Slot
{
    volatile sig_atomic_t armed = 0;
    int dirFd = -1;
    char name[256] = {};
};
Slot s_slots[2];
bool s_installed = false;
volatile sig_atomic_t s_holding = 0;
volatile sig_atomic_t s_heldSignal = 0;
// A lock-free atomic is safe to read in a signal handler.
std::atomic<void (*)()> s_erase{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);
std::atomic<const char*> s_pszHeld{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

void Erase()
{
    if (void (*const pfnErase)() = s_erase.load())
        pfnErase();
}

void RemoveAndDie(int sig)
{
    if (s_holding && !IsFault(sig)) {
        if (s_heldSignal == 0) {
            s_heldSignal = sig;
            Erase();
            if (const char* const pszHeld = s_pszHeld.load()) {
                const ssize_t n = ::write(STDERR_FILENO, pszHeld, std::strlen(pszHeld));
                (void)n;
            }
        }
        return;
    }
    for (Slot& slot : s_slots)
        if (slot.armed)
            ::unlinkat(slot.dirFd, slot.name, 0);
    Erase();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}   // namespace

namespace posix {

void InstallFatalSignalHandlers()
{
    if (s_installed)
        return;
    s_installed = true;
    // A closed pipe or a file-size limit surfaces as a failed write, which the run reports and
    // cleans up after, rather than ending the process on the spot.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction sa = {};
    sa.sa_handler = RemoveAndDie;
    sa.sa_flags = SA_RESTART;   // a held signal returns into the write it interrupted
    sa.sa_mask = CoveredSignals();
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        struct sigaction previous;
        if (sigismember(&sa.sa_mask, sig) == 1 && ::sigaction(sig, nullptr, &previous) == 0 &&
            previous.sa_handler == SIG_DFL)
            ::sigaction(sig, &sa, nullptr);
    }
}

CFatalSignalsDeferred::CFatalSignalsDeferred()
{
    InstallFatalSignalHandlers();
    const sigset_t covered = CoveredSignals();
    ::pthread_sigmask(SIG_BLOCK, &covered, &m_previous);
}

CFatalSignalsDeferred::~CFatalSignalsDeferred()
{
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void EraseOnSignal(void (*pfnErase)())
{
    s_erase.store(pfnErase);
}

void SayOnHeldSignal(const char* pszLine)
{
    s_pszHeld.store(pszLine);
}

void RemoveOnSignal(int dirFd, const char* pszName)
{
    InstallFatalSignalHandlers();
    const size_t len = std::strlen(pszName);
    for (Slot& slot : s_slots) {
        if (slot.armed || len >= sizeof slot.name)
            continue;
        std::memcpy(slot.name, pszName, len + 1);
        slot.dirFd = dirFd;
        slot.armed = 1;
        return;
    }
}

void ForgetOnSignal(const char* pszName)
{
    for (Slot& slot : s_slots)
        if (slot.armed && std::strcmp(slot.name, pszName) == 0)
            slot.armed = 0;
}

void HoldFatalSignals()
{
    InstallFatalSignalHandlers();
    s_holding = 1;
}

void ReleaseFatalSignals()
{
    s_holding = 0;
    if (const int sig = s_heldSignal) {
        s_heldSignal = 0;
        RemoveAndDie(sig);
    }
}

}   // namespace posix
