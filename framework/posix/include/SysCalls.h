// The one table through which the POSIX backend reaches the system, so tests can make any call fail.
// One global table, not a member of what uses it: the fault tests swap single calls in it for the
// whole process (every CFile, the output and the signal service at once), then restore it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

struct statfs;
struct statx;

namespace posix {

struct SysCalls
{
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, size_t count);
    ssize_t (*write)(int fd, const void* buf, size_t count);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*sync_file_range)(int fd, off_t offset, off_t nbytes, unsigned flags);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*ftruncate)(int fd, off_t length);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    int (*fcntl)(int fd, int cmd, int arg);
    int (*openat)(int dirfd, const char* path, int flags, mode_t mode);
    int (*mkdirat)(int dirfd, const char* path, mode_t mode);
    ssize_t (*readlinkat)(int dirfd, const char* path, char* buf, size_t size);
    int (*renameat)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath);
    int (*renameat2)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags);
    int (*unlinkat)(int dirfd, const char* path, int flags);
    int (*linkat)(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags);
    ssize_t (*flistxattr)(int fd, char* list, size_t size);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    int (*fremovexattr)(int fd, const char* name);
    int (*futimens)(int fd, const struct timespec times[2]);
    ssize_t (*getrandom)(void* buf, size_t size, unsigned flags);
    ssize_t (*pread)(int fd, void* buf, size_t count, off_t offset);
    int (*ioctl)(int fd, unsigned long request, int arg);
    int (*ioctlPtr)(int fd, unsigned long request, void* arg);   // a request that takes a pointer
    int (*fstatfs)(int fd, struct statfs* st);
    int (*statx)(int dirfd, const char* path, int flags, unsigned mask, struct statx* st);
};

// The calls in use; starts as the real system calls. Tests may swap entries and must restore them.
extern SysCalls g_sys;
// The real system calls, for restoring g_sys.
extern const SysCalls g_realSys;

}   // namespace posix
