// The calls on files that both the staging primitives and the backup's are made of.
#include "FileCalls.h"
#include "Signals.h"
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
    if (g_sys.linkat(AT_FDCWD, ProcSelfFd(fd).c_str(), dirFd, name, AT_SYMLINK_FOLLOW) == 0)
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

int CreateTempFile(int dirFd, mode_t mode, int (*makeName)(std::string&), const std::function<int()>& refuseNamed,
                   int& fd, std::string& strName)
{
    strName.clear();
    if (CanNameUnnamedFiles()) {
        fd = g_sys.openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | O_LARGEFILE, mode);
        if (fd >= 0)
            return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    if (refuseNamed)
        if (const int err = refuseNamed())
            return err;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        if (const int err = makeName(name))
            return err;
        // Handed to the signal handler as it is made: no signal finds it named but unknown.
        const CFatalSignalsDeferred deferred;
        fd = g_sys.openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_LARGEFILE, mode);
        if (fd >= 0) {
            strName = name;
            RemoveOnSignal(dirFd, name.c_str());
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

}   // namespace posix
