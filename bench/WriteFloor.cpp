// The Linux floors for bench/run and bench/fs: copies one file to another with read and write,
// 1 MiB at a time, and nothing else; with --sync, then syncs the file written and its directory,
// the least that any program making its output durable must do. Given the reference output as
// FROM, it writes exactly the bytes Strindle writes. The holes of a sparse FROM are sought past,
// not read and written, as Strindle keeps them.
//
//     write_floor [--sync] FROM TO
#include <algorithm>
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

}   // namespace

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
    const off_t size = lseek(in, 0, SEEK_END);
    off_t at = 0;
    while (at < size) {
        // The next stretch of data; without SEEK_DATA, everything is data.
        off_t data = lseek(in, at, SEEK_DATA);
        if (data < 0)
            data = errno == ENXIO ? size : at;
        if (data >= size)
            break;
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = size;
        if (lseek(in, data, SEEK_SET) != data || lseek(out, data, SEEK_SET) != data)
            return 1;
        for (at = data; at < hole;) {
            const ssize_t got = read(in, buffer, static_cast<size_t>(std::min<off_t>(sizeof buffer, hole - at)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return 1;
            if (!WriteAll(out, buffer, got))
                return 1;
            at += got;
        }
    }
    if (ftruncate(out, size) != 0)
        return 1;
    if (sync && (fsync(out) != 0 || !SyncDirectoryOf(to)))
        return 1;
    return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
