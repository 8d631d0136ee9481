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

// Each entry by its name, so that the table cannot shift when one is added or moved.
const SysCalls g_realSys = {
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .read = ::read,
    .write = ::write,
    .close = ::close,
    .fsync = ::fsync,
    .sync_file_range = ::sync_file_range,
    .fstat = ::fstat,
    .stat = ::stat,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .lseek = ::lseek,
    .ftruncate = ::ftruncate,
    .fallocate = ::fallocate,
    .fcntl = [](int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); },
    .openat = [](int dirfd, const char* path, int flags, mode_t mode) { return ::openat(dirfd, path, flags, mode); },
    .mkdirat = ::mkdirat,
    .readlinkat = ::readlinkat,
    .renameat = ::renameat,
    .renameat2 = ::renameat2,
    .unlinkat = ::unlinkat,
    .linkat = ::linkat,
    .flistxattr = ::flistxattr,
    .fgetxattr = ::fgetxattr,
    .fsetxattr = ::fsetxattr,
    .fremovexattr = ::fremovexattr,
    .futimens = ::futimens,
    .getrandom = ::getrandom,
    .pread = ::pread,
    .ioctl = [](int fd, unsigned long request, int arg) { return ::ioctl(fd, request, arg); },
    .ioctlPtr = [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); },
    .fstatfs = ::fstatfs,
    .statx = ::statx,
};

SysCalls g_sys = g_realSys;

}   // namespace posix
