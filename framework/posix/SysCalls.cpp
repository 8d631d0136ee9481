// The real system calls behind the POSIX backend's call table.
#include "SysCalls.h"
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace posix {

const SysCalls g_realSys = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::read, ::write, ::close, ::fsync, ::fstat, ::stat,
    ::fchmod, ::fchown, ::lseek, ::ftruncate,
    [](int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); },
    [](int dirfd, const char* path, int flags, mode_t mode) { return ::openat(dirfd, path, flags, mode); },
    ::readlinkat, ::renameat, ::unlinkat, ::linkat,
    ::flistxattr, ::fgetxattr, ::fsetxattr, ::fremovexattr, ::getrandom, ::pread,
    [](int fd, unsigned long request, int arg) { return ::ioctl(fd, request, arg); },
    [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); },
    ::fstatfs,
};

SysCalls g_sys = g_realSys;

} // namespace posix
