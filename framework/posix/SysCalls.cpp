// The real system calls behind the POSIX backend's call table.
#include "SysCalls.h"
#include <cstdio>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace posix {

const SysCalls g_realSys = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::read, ::write, ::close, ::fsync, ::fstat, ::stat, ::lstat, ::readlink,
    ::fchmod, ::fchown, ::rename, ::unlink, ::lseek, ::faccessat, ::linkat,
    ::listxattr, ::getxattr, ::fsetxattr,
};

SysCalls g_sys = g_realSys;

} // namespace posix
