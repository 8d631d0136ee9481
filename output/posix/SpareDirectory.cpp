// The private spare directory: made, checked, listed.
#include "SpareDirectory.h"
#include "SysCalls.h"
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using posix::g_sys;

namespace posix {

// Opens a per-user directory under /var/tmp and lists names in an open directory. OpenPrivateSpare
// makes or finds it by name, then checks it through its descriptor, so the directory checked is
// the one returned. The caller must close that descriptor; NamesStartingWith leaves it open.
const char* const g_pszSpareDir = "/var/tmp";

std::string PrivateSpareName()
{
    // Effective user 1000 gets strindle-backups-1000.
    return "strindle-backups-" + std::to_string(::geteuid());
}

int OpenPrivateSpare(bool bCreate, int& dirFd)
{
    const int spare = g_sys.open(g_pszSpareDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (spare < 0)
        return errno;
    const std::string name = PrivateSpareName();
    const bool created = bCreate && g_sys.mkdirat(spare, name.c_str(), 0700) == 0;
    // EEXIST goes on: a directory already there must pass the checks below.
    if (bCreate && !created && errno != EEXIST) {
        const int err = errno;
        g_sys.close(spare);
        return err;
    }
    const int fd = g_sys.openat(spare, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    // Saved first, since close may overwrite errno.
    const int err = errno;
    g_sys.close(spare);
    if (fd < 0)
        return err == ELOOP || err == ENOTDIR ? EPERM : err;
    // What the umask took from a directory just made is given back; nothing else is widened.
    if (created)
        g_sys.fchmod(fd, 0700);
    struct stat st;
    // The mode must match exactly, special bits included: 0755 and 01700 both give EPERM.
    if (g_sys.fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
        g_sys.close(fd);
        return EPERM;
    }
    dirFd = fd;
    return 0;
}

std::vector<std::string> NamesStartingWith(int dirFd, const std::string& prefix)
{
    std::vector<std::string> names;
    // closedir closes the descriptor it reads, so it gets a duplicate.
    const int fd = g_sys.fcntl(dirFd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        g_sys.close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        if (std::string(entry->d_name).rfind(prefix, 0) == 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

}   // namespace posix
