// The fatal-signal handler: async-signal-safe cleanup of named temporary files and the progress line.
#include "Signals.h"
#include "Messages.h"
#include "Report.h"
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The signals whose default action ends the process and that another process or the terminal
// may send (faults such as SIGSEGV are not among them).
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                                 SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGTRAP};

struct Slot
{
    volatile sig_atomic_t armed = 0;
    int folder = -1;
    char name[256] = {};
};
Slot s_slots[2];
bool s_installed = false;
volatile sig_atomic_t s_holding = 0;
volatile sig_atomic_t s_heldSignal = 0;

void RemoveAndDie(int sig)
{
    if (s_holding) {
        if (s_heldSignal == 0) {
            s_heldSignal = sig;
            posix::ProgressClear();
            const ssize_t n = ::write(STDERR_FILENO, posix::g_pszFinishingWrite, std::strlen(posix::g_pszFinishingWrite));
            (void)n;
        }
        return;
    }
    for (Slot& slot : s_slots)
        if (slot.armed)
            ::unlinkat(slot.folder, slot.name, 0);
    posix::ProgressClear();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

namespace posix {

void InstallFatalSignalHandlers()
{
    if (s_installed)
        return;
    s_installed = true;
    struct sigaction sa = {};
    sa.sa_handler = RemoveAndDie;
    sa.sa_flags = SA_RESTART;   // a held signal returns into the write it interrupted
    sigemptyset(&sa.sa_mask);
    for (const int sig : kFatalSignals)
        sigaddset(&sa.sa_mask, sig);
    for (const int sig : kFatalSignals) {
        struct sigaction previous;
        if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
            ::sigaction(sig, &sa, nullptr);
    }
}

void RemoveOnSignal(int folderFd, const char* pszName)
{
    InstallFatalSignalHandlers();
    const size_t len = std::strlen(pszName);
    for (Slot& slot : s_slots) {
        if (slot.armed || len >= sizeof slot.name)
            continue;
        std::memcpy(slot.name, pszName, len + 1);
        slot.folder = folderFd;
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

} // namespace posix
