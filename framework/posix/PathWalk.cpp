// The name walk behind every file the program writes: one part at a time, relative to a held
// folder, with O_NOFOLLOW, so that nothing is looked up twice and no link is followed unchecked.
#include "PathWalk.h"
#include "SysCalls.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#ifndef ST_NOSYMFOLLOW
#define ST_NOSYMFOLLOW 0x2000   // statfs' flag for a mount that follows no links
#endif

using posix::g_sys;

namespace {

constexpr int kMaxLinkHops = 40;   // as many as the kernel follows before ELOOP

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

// The protected-link rule, as the kernel applies it where it is switched on.
bool MayFollow(int folder, const struct stat& link)
{
    struct stat st;
    if (g_sys.fstat(folder, &st) != 0)
        return false;
    const bool sticky = (st.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !sticky || link.st_uid == ::geteuid() || link.st_uid == st.st_uid;
}

// A mount that follows no links (nosymfollow) refuses every link on it, as opening it would.
bool LinksFollowedOn(int folder)
{
    struct statfs fs;
    return g_sys.fstatfs(folder, &fs) != 0 || (fs.f_flags & ST_NOSYMFOLLOW) == 0;
}

bool SameNode(int first, int second)
{
    struct stat a, b;
    return g_sys.fstat(first, &a) == 0 && g_sys.fstat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool s_closedAtStart[3] = {};

void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        g_sys.close(fd);
    fd = -1;
}

std::string Joined(const std::string& folder, const std::string& leaf)
{
    if (folder.empty() || folder == ".")
        return leaf;
    return folder.back() == '/' ? folder + leaf : folder + "/" + leaf;
}

} // namespace

namespace posix {

void MarkClosedAtStart(int fd)
{
    if (fd >= 0 && fd <= 2)
        s_closedAtStart[fd] = true;
}

bool ClosedAtStart(int fd)
{
    return fd >= 0 && fd <= 2 && s_closedAtStart[fd];
}

int OpenFound(int folder, const char* leaf, int node, int oflags)
{
    struct stat st;
    if (g_sys.fstat(node, &st) != 0)
        return -1;
    int fd;
    if (S_ISREG(st.st_mode)) {
        do
            fd = g_sys.openat(folder, leaf, oflags | O_NOFOLLOW | O_CLOEXEC, 0);
        while (fd < 0 && errno == EINTR);
    } else {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", node);
        do
            fd = g_sys.open(self, oflags | O_NOCTTY | O_CLOEXEC, 0);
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
    std::vector<std::string> parts;
    PushParts(pszName, parts);
    const bool trailingSlash = pszName[std::strlen(pszName) - 1] == '/';
    std::string folderPath = pszName[0] == '/' ? "/" : ".";
    int folder = OpenRoot(pszName[0] == '/');
    if (folder < 0)
        return errno;
    int hops = 0;
    auto fail = [&](int err) {
        CloseIfOpen(folder);
        CloseIfOpen(walked.node);
        return err;
    };
    while (!parts.empty()) {
        const std::string part = parts.back();
        parts.pop_back();
        if (part == ".")
            continue;
        const bool last = parts.empty();
        const int node = g_sys.openat(folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (node < 0) {
            if (errno == ENOENT && last && !trailingSlash) {
                walked.folder = folder;
                walked.leaf = part;
                walked.path = Joined(folderPath, part);
                return 0;
            }
            return fail(errno);
        }
        struct stat st;
        if (g_sys.fstat(node, &st) != 0) {
            const int err = errno;
            g_sys.close(node);
            return fail(err);
        }
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            ssize_t n = -1;
            if (++hops > kMaxLinkHops)
                errno = ELOOP;
            else if (!MayFollow(folder, st))
                walked.plantedLink = true, errno = EACCES;
            else if (!LinksFollowedOn(folder))
                errno = ELOOP;
            else if ((n = g_sys.readlinkat(node, "", target, sizeof target)) >= static_cast<ssize_t>(sizeof target))
                n = -1, errno = ENAMETOOLONG;
            const int err = errno;
            g_sys.close(node);
            if (n < 0)
                return fail(err);
            const std::string text(target, static_cast<size_t>(n));
            if (last && (walked.descriptor = DescriptorNamed(text.c_str())) >= 0) {
                CloseIfOpen(folder);
                return ClosedAtStart(walked.descriptor) ? (walked.descriptor = -1, EBADF) : 0;
            }
            PushParts(text, parts);
            if (text[0] == '/') {
                CloseIfOpen(folder);
                if ((folder = OpenRoot(true)) < 0)
                    return fail(errno);
                folderPath.assign(1, '/');   // gcc 12 reports a false -Wrestrict on = "/" here
            }
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode)) {
                g_sys.close(node);
                return fail(ENOTDIR);
            }
            g_sys.close(folder);
            folder = node;
            folderPath = Joined(folderPath, part);
            continue;
        }
        if (trailingSlash && !S_ISDIR(st.st_mode)) {
            g_sys.close(node);
            return fail(ENOTDIR);
        }
        walked.folder = folder;
        walked.leaf = part;
        walked.node = node;
        walked.st = st;
        walked.path = Joined(folderPath, part);
        return 0;
    }
    // The name is a folder itself ("." or "/").
    walked.node = folder;
    walked.folder = -1;
    walked.path = folderPath;
    if (g_sys.fstat(walked.node, &walked.st) != 0)
        return fail(errno);
    return 0;
}

} // namespace posix
