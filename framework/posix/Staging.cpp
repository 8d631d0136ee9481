// The staging primitives of the POSIX backend: O_TMPFILE where the file system has it, exclusive
// names otherwise, links followed by the kernel's rules, rename, and cleanup on the usual signals.
#include "StagingSystem.h"
#include "PathName.h"
#include "ShareTable.h"
#include "SysCalls.h"
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using posix::g_sys;

namespace {

constexpr int kMaxLinkHops = 40;   // as many as the kernel follows before ELOOP

// The named temporary file that SIGINT, SIGTERM and SIGHUP remove before the process ends.
char s_cleanupPath[PATH_MAX];
volatile sig_atomic_t s_cleanupArmed = 0;
struct sigaction s_previous[3];
constexpr int kCleanupSignals[3] = {SIGINT, SIGTERM, SIGHUP};

void RemoveAndDie(int sig)
{
    if (s_cleanupArmed)
        ::unlink(s_cleanupPath);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void ArmCleanup(const CString& strTemp)
{
    if (strTemp.GetLength() >= PATH_MAX)
        return;
    std::memcpy(s_cleanupPath, strTemp.GetString(), static_cast<size_t>(strTemp.GetLength()) + 1);
    s_cleanupArmed = 1;
    struct sigaction sa = {};
    sa.sa_handler = RemoveAndDie;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kCleanupSignals[i], nullptr, &s_previous[i]);
        if (s_previous[i].sa_handler != SIG_IGN)   // a signal ignored from the start stays ignored
            ::sigaction(kCleanupSignals[i], &sa, nullptr);
    }
}

void DisarmCleanup()
{
    if (!s_cleanupArmed)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kCleanupSignals[i], &s_previous[i], nullptr);
    s_cleanupArmed = 0;
}

// A name of fixed length for a temporary file in strFolder, different on each attempt.
CString TempName(const CString& strFolder, unsigned attempt)
{
    char name[32];
    const unsigned tag = (static_cast<unsigned>(::getpid()) * 2654435761u) ^ (attempt * 40503u);
    std::snprintf(name, sizeof name, ".strindle-%08x.tmp", tag);
    return PathJoin(strFolder, name);
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// The protected-symlink rule: a link in a sticky, world-writable folder is followed only when
// the one following it or the folder's owner owns it.
bool MayFollow(const std::string& link, const struct stat& linkSt)
{
    struct stat folder;
    if (g_sys.stat(PathFolder(link.c_str()), &folder) != 0)
        return true;
    const bool sticky = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !sticky || linkSt.st_uid == ::geteuid() || linkSt.st_uid == folder.st_uid;
}

// Walks the links from name to the name they end at.
int FollowLinks(std::string& path)
{
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (g_sys.lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        if (hops == kMaxLinkHops)
            return ELOOP;
        if (!MayFollow(path, st))
            return EACCES;
        char buf[PATH_MAX];
        const ssize_t n = g_sys.readlink(path.c_str(), buf, sizeof buf);
        if (n < 0)
            return errno;
        if (n >= static_cast<ssize_t>(sizeof buf))
            return ENAMETOOLONG;
        const std::string link(buf, static_cast<size_t>(n));
        path = link[0] == '/' ? link : std::string(PathJoin(PathFolder(path.c_str()), link.c_str()));
    }
}

int CopyExtendedAttributes(int fd, const CString& strFrom)
{
    char names[8192];
    const ssize_t len = g_sys.listxattr(strFrom, names, sizeof names);
    if (len < 0)
        return errno == ENOTSUP || errno == ENOSYS ? 0 : errno;
    for (const char* name = names; name < names + len; name += std::strlen(name) + 1) {
        char value[8192];
        const ssize_t n = g_sys.getxattr(strFrom, name, value, sizeof value);
        if (n < 0)
            continue;
        if (g_sys.fsetxattr(fd, name, value, static_cast<size_t>(n), 0) != 0 &&
            std::strcmp(name, "system.posix_acl_access") == 0)
            return errno;   // the access-control list decides who may read the file: never lose it
    }
    return 0;
}

} // namespace

namespace staging {

int Resolve(const char* pszName, Target& target)
{
    struct stat st;
    const bool exists = g_sys.stat(pszName, &st) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    std::string path = pszName;
    if (const int err = FollowLinks(path))
        return err;
    if (exists && S_ISDIR(st.st_mode)) {
        target.kind = Kind::folder;
    } else if (exists && !S_ISREG(st.st_mode)) {
        // Opened by the name given, since links such as /dev/stdout lead to names no path can spell.
        target.kind = Kind::device;
        path = pszName;
    } else {
        target.kind = exists ? Kind::regular : Kind::missing;
    }
    target.strPath = path.c_str();
    target.strFolder = PathFolder(target.strPath);
    return 0;
}

int CheckWritable(const Target& target)
{
    return g_sys.faccessat(AT_FDCWD, target.strPath, W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int CreateTemp(const CString& strFolder, CFile& file, CString& strTemp)
{
    strTemp = CString();
    // Unnamed until the commit, so that even a killed process leaves nothing behind.
    int fd = g_sys.open(strFolder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        file.Attach(fd, strFolder);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const CString name = TempName(strFolder, attempt);
        fd = g_sys.open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            strTemp = name;
            ArmCleanup(strTemp);
            file.Attach(fd, strTemp);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int CopyAttributes(CFile& file, const Target& target)
{
    const int fd = static_cast<int>(file.m_hFile);
    if (target.kind != Kind::regular)
        return g_sys.fchmod(fd, 0666 & ~CurrentUmask()) == 0 ? 0 : errno;
    struct stat st;
    if (g_sys.stat(target.strPath, &st) != 0)
        return errno;
    g_sys.fchown(fd, st.st_uid, st.st_gid);   // only where the caller may; the mode follows
    if (g_sys.fchmod(fd, st.st_mode & 07777) != 0)
        return errno;
    return CopyExtendedAttributes(fd, target.strPath);
}

int Keep(CFile& file, const CString& strFolder, CString& strTemp)
{
    if (!strTemp.IsEmpty())
        return 0;
    const int fd = static_cast<int>(file.m_hFile);
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const CString name = TempName(strFolder, attempt);
        // Through /proc as anyone may; by the descriptor itself where /proc is missing (root).
        if (g_sys.linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0 &&
            (errno != ENOENT || g_sys.linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) != 0)) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        strTemp = name;
        ArmCleanup(strTemp);
        return 0;
    }
    return EEXIST;
}

int Replace(const CString& strTemp, const Target& target)
{
    // A file this process holds open cannot be replaced, as on Windows.
    struct stat st;
    if (target.kind == Kind::regular && g_sys.stat(target.strPath, &st) == 0 &&
        posix::ShareHeld(st.st_dev, st.st_ino))
        return EBUSY;
    if (g_sys.rename(strTemp, target.strPath) != 0)
        return errno;
    DisarmCleanup();
    return 0;
}

void Discard(CFile& file, CString& strTemp)
{
    file.Abort();
    if (!strTemp.IsEmpty()) {
        g_sys.unlink(strTemp);
        strTemp = CString();
    }
    DisarmCleanup();
}

void SyncFolder(const CString& strFolder)
{
    const int fd = g_sys.open(strFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        g_sys.fsync(fd);
        g_sys.close(fd);
    }
}

} // namespace staging
