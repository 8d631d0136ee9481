// The one table through which the POSIX backend reaches the system, so tests can make any call fail.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

namespace posix {

struct SysCalls
{
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, size_t count);
    ssize_t (*write)(int fd, const void* buf, size_t count);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    ssize_t (*readlink)(const char* path, char* buf, size_t size);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*faccessat)(int dirfd, const char* path, int mode, int flags);
    int (*linkat)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags);
    ssize_t (*listxattr)(const char* path, char* list, size_t size);
    ssize_t (*getxattr)(const char* path, const char* name, void* value, size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
};

// The calls in use; starts as the real system calls. Tests may swap entries and must restore them.
extern SysCalls g_sys;
// The real system calls, for restoring g_sys.
extern const SysCalls g_realSys;

} // namespace posix
