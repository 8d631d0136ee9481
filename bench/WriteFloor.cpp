// The Linux floors for bench/run and bench/fs: copies one file to another with read and write,
// 1 MiB at a time, and nothing else; with --sync, then syncs the file written and its directory,
// the least that any program making its output durable must do. Given the reference output as
// FROM, it writes exactly the bytes Strindle writes.
//
//     write_floor [--sync] FROM TO
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libgen.h>
#include <string>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const char* p, ssize_t n)
{
    while (n > 0) {
        const ssize_t put = write(fd, p, static_cast<size_t>(n));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= put;
    }
    return true;
}

bool SyncDirectoryOf(const char* path)
{
    std::string copy = path;
    const int dir = open(dirname(copy.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir >= 0 && fsync(dir) == 0 && close(dir) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool sync = argc == 4 && std::strcmp(argv[1], "--sync") == 0;
    if (argc != (sync ? 4 : 3))
        return 2;
    const char* from = argv[sync ? 2 : 1];
    const char* to = argv[sync ? 3 : 2];
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        return 1;
    static char buffer[1 << 20];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return 1;
        if (got == 0)
            break;
        if (!WriteAll(out, buffer, got))
            return 1;
    }
    if (sync && (fsync(out) != 0 || !SyncDirectoryOf(to)))
        return 1;
    return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
