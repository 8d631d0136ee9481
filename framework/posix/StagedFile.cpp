// CStagedFile for the POSIX backend: an exclusive temporary file, fsync, rename, fsync of the folder.
#include "CStagedFile.h"
#include "ShareTable.h"
#include "SysCalls.h"
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using posix::g_sys;

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a chain of symbolic links ends at (the name itself when it is no link).
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (g_sys.lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buf[PATH_MAX];
        const ssize_t n = g_sys.readlink(path.c_str(), buf, sizeof buf);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf))
            return path;
        std::string link(buf, static_cast<size_t>(n));
        path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
    }
    return path;
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

void SyncFolder(const std::string& folder)
{
    const int fd = g_sys.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        g_sys.fsync(fd);
        g_sys.close(fd);
    }
}

} // namespace

BOOL CStagedFile::Open(const char* lpszFileName)
{
    Abort();
    struct stat st;
    m_bTargetExists = g_sys.stat(lpszFileName, &st) == 0;
    if (m_bTargetExists && S_ISDIR(st.st_mode))
        return FALSE;
    if (m_bTargetExists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: nothing there can be lost, so it is written as it is. It is opened
        // by the name given, since links such as /dev/stdout lead to names no path can spell.
        m_strTarget = lpszFileName;
        return m_file.Open(lpszFileName, CFile::modeCreate | CFile::modeNoTruncate |
                                             CFile::modeWrite | CFile::shareDenyWrite);
    }
    const std::string target = FollowLinks(lpszFileName);
    m_strTarget = target.c_str();
    const std::string stem = FolderOf(target) + "/." + BaseOf(target) + ".strindle-" +
                             std::to_string(::getpid()) + "-";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = stem + std::to_string(attempt) + ".tmp";
        const int fd = g_sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return FALSE;
        }
        g_sys.close(fd);
        m_strTemp = temp.c_str();
        if (m_file.Open(m_strTemp, CFile::modeWrite | CFile::shareDenyWrite))   // already created, empty
            return TRUE;
        g_sys.unlink(m_strTemp);
        m_strTemp = CString();
        return FALSE;
    }
    return FALSE;
}

CStagedFile::Error CStagedFile::CommitStaged()
{
    struct stat st;
    const bool exists = g_sys.stat(m_strTarget, &st) == 0;
    // The temporary file takes the target's owner and permission bits (or the usual ones for a
    // new file) only now that its content is complete.
    const int pfd = g_sys.open(m_strTemp, O_WRONLY | O_CLOEXEC, 0);
    bool ok = pfd >= 0;
    if (ok) {
        if (exists) {
            g_sys.fchown(pfd, st.st_uid, st.st_gid);
            ok = g_sys.fchmod(pfd, st.st_mode & 07777) == 0;
        } else {
            ok = g_sys.fchmod(pfd, 0666 & ~CurrentUmask()) == 0;
        }
        g_sys.close(pfd);
    }
    try {
        if (exists)
            m_file.Flush();   // the new content is on disk before it takes the old name
        m_file.Close();
    } catch (const CFileException&) {
        Abort();
        return errorWrite;
    }
    // A name this process holds open cannot be replaced, as on Windows.
    if (!ok || (exists && S_ISREG(st.st_mode) && posix::ShareHeld(st.st_dev, st.st_ino)) ||
        (exists && S_ISDIR(st.st_mode)) || g_sys.rename(m_strTemp, m_strTarget) != 0) {
        Abort();
        return errorOpen;
    }
    m_strTemp = CString();
    SyncFolder(FolderOf(m_strTarget.GetString()));
    return errorNone;
}

void CStagedFile::Abort()
{
    m_file.Abort();
    if (!m_strTemp.IsEmpty()) {
        g_sys.unlink(m_strTemp);
        m_strTemp = CString();
    }
}
