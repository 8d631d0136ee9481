// The name walk behind every file the program writes: one part at a time, relative to a held
// directory, with O_NOFOLLOW, so that nothing is looked up twice and no symlink is followed unchecked.
#include "PathWalk.h"
#include "SysCalls.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#ifndef ST_NOSYMFOLLOW
#define ST_NOSYMFOLLOW 0x2000   // statfs' flag for a mount that follows no symlinks
#endif

using posix::g_sys;

namespace {

constexpr int kMaxSymlinkHops = 40;   // as many as the kernel follows before ELOOP

// Pushes the parts of path onto parts, so that the first part is popped first.
void PushParts(const std::string& path, std::vector<std::string>& parts)
{
    std::vector<std::string> split;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            split.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    for (auto it = split.rbegin(); it != split.rend(); ++it)
        parts.push_back(*it);
}

int OpenRoot(bool absolute)
{
    return g_sys.open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

// The protected-symlink rule, as the kernel applies it where it is switched on.
bool MayFollow(int dirFd, const struct stat& symlinkSt)
{
    struct stat st;
    if (g_sys.fstat(dirFd, &st) != 0)
        return false;
    const bool sticky = (st.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !sticky || symlinkSt.st_uid == ::geteuid() || symlinkSt.st_uid == st.st_uid;
}

// A mount that follows no symlinks (nosymfollow) refuses every symlink on it, as opening it would.
bool SymlinksFollowedOn(int dirFd)
{
    struct statfs fs;
    return g_sys.fstatfs(dirFd, &fs) != 0 || (fs.f_flags & ST_NOSYMFOLLOW) == 0;
}

bool s_closedAtStart[3] = {};

void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        g_sys.close(fd);
    fd = -1;
}

std::string Joined(const std::string& dir, const std::string& leaf)
{
    if (dir.empty() || dir == ".")
        return leaf;
    return dir.back() == '/' ? dir + leaf : dir + "/" + leaf;
}

// Where a walk stands: the directory held by dirFd, its name for messages, and the parts still to
// look up (the next one last).
struct Walk
{
    int dirFd = -1;
    std::string dirPath;
    std::vector<std::string> parts;
    bool trailingSlash = false;   // the name ends in '/': its last part must be a directory
    int hops = 0;                 // symlinks followed so far
};

// Ends a walk that failed: nothing stays open. Returns err.
int Failed(Walk& walk, posix::Walked& walked, int err)
{
    CloseIfOpen(walk.dirFd);
    CloseIfOpen(walked.node);
    return err;
}

// Ends a walk at its last part, held in walk.dirFd: node (-1 while missing) and its status.
int Found(Walk& walk, const std::string& part, int node, const struct stat& st, posix::Walked& walked)
{
    walked.dirFd = walk.dirFd;
    walked.leaf = part;
    walked.path = Joined(walk.dirPath, part);
    if (node >= 0) {
        walked.node = node;
        walked.st = st;
    }
    return 0;
}

// TRUE when dirFd is a directory of /proc, whose symlinks (a process's descriptors, /proc/PID/fd/N)
// can lead to what no name names: a pipe, a socket, a deleted file.
bool OnProc(int dirFd)
{
    constexpr long kProcMagic = 0x9fa0;
    struct statfs fs;
    return g_sys.fstatfs(dirFd, &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
}

// Opens part in dirFd as an O_PATH descriptor, with its status: without following it, or with
// follow, as the kernel does. 0 or errno.
int OpenPart(int dirFd, const std::string& part, int& node, struct stat& st, bool follow = false)
{
    node = g_sys.openat(dirFd, part.c_str(), O_PATH | (follow ? 0 : O_NOFOLLOW) | O_CLOEXEC, 0);
    if (node < 0)
        return errno;
    if (g_sys.fstat(node, &st) != 0) {
        const int err = errno;
        g_sys.close(node);
        node = -1;
        return err;
    }
    return 0;
}

// Ends the walk at the last part, a symlink in /proc (node, closed here): a process's descriptor,
// which the kernel follows to the object its text (pipe:[...], a deleted file's old name) does not
// name. 0 or errno.
int FoundThroughProc(Walk& walk, const std::string& part, int node, posix::Walked& walked)
{
    g_sys.close(node);
    struct stat st = {};
    if (const int err = OpenPart(walk.dirFd, part, node, st, true))
        return Failed(walk, walked, err);
    walked.throughProc = true;
    return Found(walk, part, node, st, walked);
}

// Reads the symlink node (closing it), whose status is st, found in walk.dirFd, where the rules
// allow following it: its target's parts go onto walk.parts, and an absolute target starts again
// at the root. A last part whose target spells a descriptor sets walked.descriptor and ends the
// walk there. 0 or errno.
int FollowSymlink(Walk& walk, int node, const struct stat& st, posix::Walked& walked)
{
    char target[PATH_MAX];
    ssize_t n = -1;
    if (++walk.hops > kMaxSymlinkHops)
        errno = ELOOP;
    else if (!MayFollow(walk.dirFd, st))
        walked.plantedSymlink = true, errno = EACCES;
    else if (!SymlinksFollowedOn(walk.dirFd))
        errno = ELOOP;
    else if ((n = g_sys.readlinkat(node, "", target, sizeof target)) >= static_cast<ssize_t>(sizeof target))
        n = -1, errno = ENAMETOOLONG;
    const int err = errno;
    g_sys.close(node);
    if (n < 0)
        return err;
    const std::string text(target, static_cast<size_t>(n));
    if (walk.parts.empty() && (walked.descriptor = posix::DescriptorNamed(text.c_str())) >= 0) {
        CloseIfOpen(walk.dirFd);
        return 0;
    }
    PushParts(text, walk.parts);
    if (text[0] == '/') {
        CloseIfOpen(walk.dirFd);
        if ((walk.dirFd = OpenRoot(true)) < 0)
            return errno;
        walk.dirPath.assign(1, '/');
    }
    return 0;
}

}   // namespace

namespace posix {

bool SameNode(int first, int second)
{
    struct stat a, b;
    return g_sys.fstat(first, &a) == 0 && g_sys.fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ProcSelfFd(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

void MarkClosedAtStart(int fd)
{
    if (fd >= 0 && fd <= 2)
        s_closedAtStart[fd] = true;
}

bool ClosedAtStart(int fd)
{
    return fd >= 0 && fd <= 2 && s_closedAtStart[fd];
}

int OpenFound(int dirFd, const char* leaf, int node, int oflags)
{
    struct stat st;
    if (g_sys.fstat(node, &st) != 0)
        return -1;
    int fd;
    if (S_ISREG(st.st_mode)) {
        do
            fd = g_sys.openat(dirFd, leaf, oflags | O_NOFOLLOW | O_CLOEXEC, 0);
        while (fd < 0 && errno == EINTR);
    }
    // Another process's descriptor: its file is reached through node, whatever its name.
    if (!S_ISREG(st.st_mode) || (fd < 0 && errno == ELOOP && OnProc(dirFd))) {
        const std::string self = ProcSelfFd(node);
        do
            fd = g_sys.open(self.c_str(), oflags | O_NOCTTY | O_CLOEXEC, 0);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0)
        return -1;
    // The name may have been given to another file since it was looked up: that one is not opened.
    if (!SameNode(fd, node)) {
        g_sys.close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

int DescriptorNamed(const char* pszName)
{
    if (std::strcmp(pszName, "/dev/stdin") == 0)
        return 0;
    if (std::strcmp(pszName, "/dev/stdout") == 0)
        return 1;
    if (std::strcmp(pszName, "/dev/stderr") == 0)
        return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(prefix);
        if (std::strncmp(pszName, prefix, n) != 0 || pszName[n] < '0' || pszName[n] > '9')
            continue;
        char* end = nullptr;
        const long fd = std::strtol(pszName + n, &end, 10);
        if (*end == '\0' && fd <= INT_MAX)
            return static_cast<int>(fd);
    }
    return -1;
}

int WalkName(const char* pszName, Walked& walked)
{
    walked = Walked();
    if (*pszName == '\0')
        return ENOENT;
    if ((walked.descriptor = DescriptorNamed(pszName)) >= 0)
        return ClosedAtStart(walked.descriptor) ? (walked.descriptor = -1, EBADF) : 0;
    Walk walk;
    PushParts(pszName, walk.parts);
    walk.trailingSlash = pszName[std::strlen(pszName) - 1] == '/';
    walk.dirPath.assign(1, pszName[0] == '/' ? '/' : '.');   // not = "/": gcc 12 reports a false -Wrestrict
    if ((walk.dirFd = OpenRoot(pszName[0] == '/')) < 0)
        return errno;
    while (!walk.parts.empty()) {
        const std::string part = walk.parts.back();
        walk.parts.pop_back();
        if (part == ".")
            continue;
        int node = -1;
        struct stat st = {};
        if (const int err = OpenPart(walk.dirFd, part, node, st)) {
            if (err == ENOENT && walk.parts.empty() && !walk.trailingSlash)
                return Found(walk, part, -1, st, walked);   // missing: created in walk.dirFd
            return Failed(walk, walked, err);
        }
        if (S_ISLNK(st.st_mode) && walk.parts.empty() && !walk.trailingSlash && OnProc(walk.dirFd))
            return FoundThroughProc(walk, part, node, walked);
        if (S_ISLNK(st.st_mode)) {
            if (const int err = FollowSymlink(walk, node, st, walked))
                return Failed(walk, walked, err);
            if (walked.descriptor >= 0)
                return ClosedAtStart(walked.descriptor) ? (walked.descriptor = -1, EBADF) : 0;
            continue;
        }
        if (!walk.parts.empty() && S_ISDIR(st.st_mode)) {
            g_sys.close(walk.dirFd);
            walk.dirFd = node;
            walk.dirPath = Joined(walk.dirPath, part);
            continue;
        }
        if (!walk.parts.empty() || (walk.trailingSlash && !S_ISDIR(st.st_mode))) {
            g_sys.close(node);
            return Failed(walk, walked, ENOTDIR);
        }
        return Found(walk, part, node, st, walked);
    }
    // The name is a directory itself ("." or "/").
    walked.node = walk.dirFd;
    walked.dirFd = -1;
    walked.path = walk.dirPath;
    if (g_sys.fstat(walked.node, &walked.st) != 0) {
        const int err = errno;
        CloseIfOpen(walked.node);
        return err;
    }
    return 0;
}

}   // namespace posix
