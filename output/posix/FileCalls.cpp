// The calls on files that both the staging primitives and the backup's are made of.
#include "FileCalls.h"
#include "SysCalls.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using posix::g_sys;

namespace posix {

int Fd(const CFile& file)
{
    return static_cast<int>(file.m_hFile);
}

bool SameNode(int first, int second)
{
    struct stat a, b;
    return g_sys.fstat(first, &a) == 0 && g_sys.fstat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The names of fd's extended attributes; an empty list where the file system has none.
int ListAttributes(int fd, std::vector<char>& names)
{
    for (;;) {
        const ssize_t size = g_sys.flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS ? (names.clear(), 0) : errno;
        names.resize(static_cast<size_t>(size));
        const ssize_t n = g_sys.flistxattr(fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<size_t>(n));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

bool Listed(const std::vector<char>& names, const char* name)
{
    for (size_t i = 0; i < names.size(); i += std::strlen(&names[i]) + 1)
        if (std::strcmp(&names[i], name) == 0)
            return true;
    return false;
}

int CopyAttribute(int from, int to, const char* name)
{
    std::vector<char> value;
    for (;;) {
        const ssize_t size = g_sys.fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return errno == ENODATA ? 0 : errno;
        value.resize(static_cast<size_t>(size) + 1);
        const ssize_t n = g_sys.fgetxattr(from, name, value.data(), value.size());
        if (n >= 0)
            return g_sys.fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0) == 0 ? 0 : errno;
        if (errno != ERANGE)
            return errno;
    }
}

// Whether an unnamed file can be given a name later: through /proc, or by the descriptor itself,
// which takes CAP_DAC_READ_SEARCH.
bool CanNameUnnamedFiles()
{
    struct stat st;
    return g_sys.stat("/proc/self/fd", &st) == 0 || ::geteuid() == 0;
}

int LinkUnnamed(int fd, int dirFd, const char* name)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (g_sys.linkat(AT_FDCWD, self, dirFd, name, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    return g_sys.linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int SyncDirFd(int dirFd)
{
    const int fd = g_sys.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int err = g_sys.fsync(fd) == 0 ? 0 : errno;
    g_sys.close(fd);
    return err;
}

int CreateExclusive(int dirFd, const std::string& name)
{
    return g_sys.openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_LARGEFILE,
                        0600);
}

} // namespace posix
