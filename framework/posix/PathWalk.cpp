// The name walk behind every file the program writes: one part at a time, relative to a held
// folder, with O_NOFOLLOW, so that nothing is looked up twice and no link is followed unchecked.
#include "PathWalk.h"
#include "SysCalls.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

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
        return 0;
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
            else if ((n = g_sys.readlinkat(node, "", target, sizeof target)) >= static_cast<ssize_t>(sizeof target))
                n = -1, errno = ENAMETOOLONG;
            const int err = errno;
            g_sys.close(node);
            if (n < 0)
                return fail(err);
            const std::string text(target, static_cast<size_t>(n));
            if (last && (walked.descriptor = DescriptorNamed(text.c_str())) >= 0) {
                CloseIfOpen(folder);
                return 0;
            }
            PushParts(text, parts);
            if (text[0] == '/') {
                CloseIfOpen(folder);
                if ((folder = OpenRoot(true)) < 0)
                    return fail(errno);
                folderPath = "/";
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
