// The progress line of a long run on a terminal: bytes read of the input's size, and the rate.
#include "Report.h"
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kQuietSeconds = 1.0;      // a run shorter than this shows nothing
constexpr double kUpdateSeconds = 0.25;    // a few updates a second

struct Progress
{
    int enabled = -1;      // -1 until standard error has been looked at
    int fd = -1;           // the file followed
    unsigned long long done = 0;
    unsigned long long total = 0;   // 0 when the size is unknown (a pipe)
    double start = 0;
    double lastDraw = 0;
    bool shown = false;
};
Progress s_progress;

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

void Draw(double now)
{
    char done[32], total[32], rate[32], line[160];
    FormatBytes(done, sizeof done, static_cast<double>(s_progress.done));
    FormatBytes(rate, sizeof rate, static_cast<double>(s_progress.done) / (now - s_progress.start));
    int n;
    if (s_progress.total > 0) {
        FormatBytes(total, sizeof total, static_cast<double>(s_progress.total));
        const double percent = 100.0 * static_cast<double>(s_progress.done) / static_cast<double>(s_progress.total);
        n = std::snprintf(line, sizeof line, "\rstrindle: %s of %s (%.0f%%), %s/s\x1b[K", done, total,
                          percent > 100 ? 100.0 : percent, rate);
    } else {
        n = std::snprintf(line, sizeof line, "\rstrindle: %s, %s/s\x1b[K", done, rate);
    }
    if (n > 0 && write(STDERR_FILENO, line, static_cast<size_t>(n)) == n)
        s_progress.shown = true;
    s_progress.lastDraw = now;
}

} // namespace

void posix::ProgressRead(int fd, std::size_t nBytes)
{
    if (s_progress.enabled == 0)
        return;
    if (s_progress.enabled < 0)
        s_progress.enabled = isatty(STDERR_FILENO) ? 1 : 0;
    if (!s_progress.enabled)
        return;
    if (s_progress.fd < 0) {
        struct stat st;
        s_progress.fd = fd;
        s_progress.total = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<unsigned long long>(st.st_size) : 0;
        s_progress.start = Now();
    }
    if (fd != s_progress.fd)
        return;
    s_progress.done += nBytes;
    const double now = Now();
    if (now - s_progress.start >= kQuietSeconds && now - s_progress.lastDraw >= kUpdateSeconds)
        Draw(now);
}

void posix::ProgressEnd(int fd)
{
    if (fd == s_progress.fd) {
        ProgressClear();
        s_progress.fd = -2;   // one file per run: nothing else is followed
    }
}

void posix::ProgressClear()
{
    if (!s_progress.shown)
        return;
    static const char kErase[] = "\r\x1b[K";
    if (write(STDERR_FILENO, kErase, sizeof kErase - 1) < 0) {
        // Nothing more can be done about a terminal that takes no text.
    }
    s_progress.shown = false;
}
