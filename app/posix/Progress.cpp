// The progress line of a long run on a terminal: bytes read of the input's size, and the rate,
// clipped to the terminal's width, erased while the run is stopped.
#include "CFile.h"
#include "Report.h"
#include "Signals.h"
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kQuietSeconds = 1.0;     // a run shorter than this shows nothing
constexpr double kUpdateSeconds = 0.25;   // a few updates a second
constexpr int kLineMax = 160;             // the longest line drawn, its line-start and erasing included
constexpr int kUnknownWidth = 80;         // the terminal's width where it tells none

struct Progress
{
    bool started = false;   // the input's reading has started: one input per run is followed
    bool enabled = false;   // the line may show
    bool plain = false;     // the terminal takes no escape sequences: blanks erase
    unsigned long long done = 0;
    unsigned long long total = 0;   // 0 when the size is unknown (a pipe)
    double start = 0;
    double lastDraw = 0;
    int widest = 0;   // the widest text drawn, for erasing with blanks
};
Progress s_progress;

// What erases the line, ready before each draw, so that erasing is one write(2) of a buffer that
// is never half-made: a signal handler may erase. Two buffers; the one in use is never changed.
char s_erase[2][kLineMax + 2];
volatile sig_atomic_t s_eraseLength[2] = {0, 0};
volatile sig_atomic_t s_eraseBuffer = 0;
volatile sig_atomic_t s_shown = 0;   // a line shows that has not been erased

// The last line drawn, for drawing it again when the run continues after a stop: two buffers, as
// for erasing, since a signal handler writes it.
char s_line[2][kLineMax + 2];
volatile sig_atomic_t s_lineLength[2] = {0, 0};
volatile sig_atomic_t s_lineBuffer = 0;
volatile sig_atomic_t s_live = 0;   // drawing goes on: a continued run draws the line again

volatile sig_atomic_t s_resized = 1;   // the terminal's width is to be asked again
int s_columns = kUnknownWidth;

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// "1.25 GiB", "812.0 MiB", "3.0 KiB", "17 B".
void FormatBytes(char* buf, size_t size, double bytes)
{
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    if (unit == 0)
        std::snprintf(buf, size, "%.0f B", bytes);
    else
        std::snprintf(buf, size, "%.*f %s", bytes < 10 ? 2 : 1, bytes, kUnits[unit]);
}

// Whether one of the run's own files is a terminal: the input, the output or the log. When
// reading starts they are all open, each on a descriptor of its own (a name such as /dev/stdout is
// opened or duplicated anew), so every descriptor past the standard three is asked itself;
// comparing device numbers would miss /dev/tty, which has another than the terminal it stands for.
bool RunUsesTerminal()
{
    if (DIR* dir = opendir("/proc/self/fd")) {
        bool found = false;
        const int own = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || fd > INT_MAX)
                continue;   // "." and ".."
            if (fd > STDERR_FILENO && fd != own && isatty(static_cast<int>(fd)))
                found = true;
        }
        closedir(dir);
        return found;
    }
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
        if (isatty(fd))
            return true;
    return false;
}

// Whether the line may show: standard error is a terminal, and none of the run's files is a
// terminal (their bytes would run through the line). Standard output is none of them unless it
// is named as the output.
bool ShouldShow(int input)
{
    if (!isatty(STDERR_FILENO) || isatty(input) || RunUsesTerminal())
        return false;
    const char* term = std::getenv("TERM");
    s_progress.plain = !term || !*term || std::strcmp(term, "dumb") == 0;
    return true;
}

void ClearAtExit()
{
    posix::ProgressClear();
}

// Makes the erasing for a line of width text characters ready in the buffer not in use.
void PrepareErase(int width)
{
    const int next = 1 - s_eraseBuffer;
    char* p = s_erase[next];
    int n = 0;
    p[n++] = '\r';
    if (s_progress.plain) {
        std::memset(p + n, ' ', static_cast<size_t>(width));
        n += width;
        p[n++] = '\r';
    } else {
        // Erase to the end of the line (ESC [ K); bytes for write(2), not a string.
        for (const char c : {'\x1b', '[', 'K'})
            p[n++] = c;
    }
    s_eraseLength[next] = n;
    s_eraseBuffer = next;
}

// The terminal's width in columns, asked again after it changed (SIGWINCH).
int Columns()
{
    if (s_resized) {
        s_resized = 0;
        winsize ws{};
        s_columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : kUnknownWidth;
    }
    return s_columns;
}

// Keeps line for drawing it again, in the buffer not in use.
void KeepLine(const char* line, int len)
{
    const int next = 1 - s_lineBuffer;
    std::memcpy(s_line[next], line, static_cast<size_t>(len));
    s_lineLength[next] = len;
    s_lineBuffer = next;
}

void Draw(double now)
{
    char done[32], total[32], rate[32], text[kLineMax - 4];
    FormatBytes(done, sizeof done, static_cast<double>(s_progress.done));
    FormatBytes(rate, sizeof rate, static_cast<double>(s_progress.done) / (now - s_progress.start));
    int n;
    if (s_progress.total > 0) {
        FormatBytes(total, sizeof total, static_cast<double>(s_progress.total));
        const double percent = 100.0 * static_cast<double>(s_progress.done) / static_cast<double>(s_progress.total);
        n = std::snprintf(text, sizeof text, "strindle: %s of %s (%.0f%%), %s/s", done, total,
                          percent > 100 ? 100.0 : percent, rate);
    } else {
        n = std::snprintf(text, sizeof text, "strindle: %s, %s/s", done, rate);
    }
    s_progress.lastDraw = now;
    if (n <= 0)
        return;
    if (n >= static_cast<int>(sizeof text))
        n = static_cast<int>(sizeof text) - 1;
    // The text is ASCII, a column a byte; it stops short of the last column, where a terminal
    // would wrap.
    const int room = Columns() - 1;
    n = n > room ? (room > 0 ? room : 0) : n;
    s_progress.widest = s_progress.widest > room ? room : s_progress.widest;
    // The line from its start; the rest of an earlier, longer line erased after it.
    char line[kLineMax + 2];
    int len = 0;
    line[len++] = '\r';
    std::memcpy(line + len, text, static_cast<size_t>(n));
    len += n;
    if (s_progress.plain) {
        const int pad = s_progress.widest > n ? s_progress.widest - n : 0;
        std::memset(line + len, ' ', static_cast<size_t>(pad));
        len += pad;
    } else {
        std::memcpy(line + len, "\x1b[K", 3);
        len += 3;
    }
    if (n > s_progress.widest)
        s_progress.widest = n;
    PrepareErase(s_progress.widest);
    KeepLine(line, len);
    s_live = 1;
    s_shown = 1;
    if (write(STDERR_FILENO, line, static_cast<size_t>(len)) < 0) {
        // A terminal that takes no text shows no line.
    }
}

// Handles sig with pfnHandler where it has its default action (a shell without job control may
// have the stop signals ignored: they stay so).
void Catch(int sig, void (*pfnHandler)(int))
{
    struct sigaction now
    {};
    if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
        return;
    struct sigaction action
    {};
    action.sa_handler = pfnHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// SIGWINCH: the next line is clipped to the terminal's new width.
void OnResize(int /*sig*/)
{
    s_resized = 1;
}

// SIGTSTP, SIGTTIN, SIGTTOU: the line is erased, so that nothing stays beside the shell's
// "Stopped", and the process stops as the signal's default action stops it.
void OnStop(int sig)
{
    const int saved = errno;
    posix::ProgressClear();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Continued: ready for the next stop.
    struct sigaction action
    {};
    action.sa_handler = OnStop;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    errno = saved;
}

// SIGCONT: the line drawn again, where the run is in its terminal's foreground (fg, not bg).
void OnContinue(int /*sig*/)
{
    const int saved = errno;
    if (s_live && tcgetpgrp(STDERR_FILENO) == getpgrp()) {
        const int buffer = s_lineBuffer;
        if (write(STDERR_FILENO, s_line[buffer], static_cast<size_t>(s_lineLength[buffer])) > 0)
            s_shown = 1;
    }
    errno = saved;
}

void CatchTerminalSignals()
{
    Catch(SIGWINCH, OnResize);
    for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU})
        Catch(sig, OnStop);
    Catch(SIGCONT, OnContinue);
}

}   // namespace

void posix::ProgressStart(const CFile& input)
{
    const int fd = static_cast<int>(input.m_hFile);
    if (s_progress.started)
        return;
    s_progress.started = true;
    if (!ShouldShow(fd))
        return;
    s_progress.enabled = true;
    std::atexit(ClearAtExit);
    posix::EraseOnSignal(posix::ProgressClear);
    CatchTerminalSignals();
    struct stat st;
    s_progress.total = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<unsigned long long>(st.st_size) : 0;
    // Counted from where the input stands (a descriptor read from before).
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at > 0 && static_cast<unsigned long long>(at) < s_progress.total)
        s_progress.total -= static_cast<unsigned long long>(at);
    s_progress.start = Now();
}

void posix::ProgressRead(UINT nBytes)
{
    if (!s_progress.enabled)
        return;
    s_progress.done += nBytes;
    const double now = Now();
    if (now - s_progress.start >= kQuietSeconds && now - s_progress.lastDraw >= kUpdateSeconds)
        Draw(now);
}

void posix::ProgressEnd()
{
    s_live = 0;
    posix::ProgressClear();
    s_progress.enabled = false;
}

// Async-signal-safe: one write(2) of a buffer made ready before the line was drawn. Erasing twice
// leaves the terminal as erasing once does.
void posix::ProgressClear()
{
    if (!s_shown)
        return;
    const int buffer = s_eraseBuffer;
    const ssize_t n = s_eraseLength[buffer];
    if (write(STDERR_FILENO, s_erase[buffer], static_cast<size_t>(n)) < 0) {
        // Nothing more can be done about a terminal that takes no text.
    }
    s_shown = 0;
}
