// The staging primitives of the POSIX backend: names walked once through directory file descriptors,
// O_TMPFILE where the file system has it and random exclusive names otherwise, attributes copied
// without ever widening access, renameat within the directory held by its file descriptor.
#include "StagingSystem.h"
#include "PathName.h"
#include "TempName.h"
#include "PathWalk.h"
#include "FileCalls.h"
#include "Signals.h"
#include "SpareDirectory.h"
#include "SysCalls.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using posix::CanNameUnnamedFiles;
using posix::CopyAttribute;
using posix::Fd;
using posix::g_pszSpareDir;
using posix::g_sys;
using posix::kAccessAcl;
using posix::LinkUnnamed;
using posix::ListAttributes;
using posix::Listed;
using posix::SameNode;

namespace {

// The kernel's rule for existing files in shared directories at its strictest usual setting
// (protected_regular=2, protected_fifos=1), kept whatever the machine's own: in a sticky directory,
// a file or FIFO that neither the caller nor the directory's owner owns is not opened for writing
// where others may write the directory (a regular file: group or others). Root is held to it too.
bool IsOthersFileInSharedDir(int dirFd, int node)
{
    struct stat dir, st;
    if (g_sys.fstat(dirFd, &dir) != 0 || g_sys.fstat(node, &st) != 0)
        return false;
    if (!(dir.st_mode & S_ISVTX) || st.st_uid == dir.st_uid || st.st_uid == ::geteuid())
        return false;
    if (S_ISREG(st.st_mode))
        return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (S_ISFIFO(st.st_mode))
        return (dir.st_mode & S_IWOTH) != 0;
    return false;
}

bool IsFifo(int node)
{
    struct stat st;
    return g_sys.fstat(node, &st) == 0 && S_ISFIFO(st.st_mode);
}

// TRUE when the process may keep set-user-id and set-group-id bits through a write (CAP_FSETID).
bool MayKeepSetIdBits()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    return (data[0].effective & (1u << CAP_FSETID)) != 0;
}

// The permission bits a plain write leaves on a file that had mode.
mode_t ModeAfterWrite(mode_t mode)
{
    mode &= 07777;
    if (!MayKeepSetIdBits()) {
        mode &= ~static_cast<mode_t>(S_ISUID);
        if (mode & S_IXGRP)
            mode &= ~static_cast<mode_t>(S_ISGID);
    }
    return mode;
}

// The attributes the kernel keeps for itself: a write drops file capabilities, and the
// integrity subsystems' attributes are computed, not copied.
bool IsKernelAttribute(const char* name)
{
    return std::strcmp(name, "security.capability") == 0 || std::strcmp(name, "security.ima") == 0 ||
        std::strcmp(name, "security.evm") == 0;
}

// Every extended attribute of from (the access-control list among them) onto to, and no
// access-control list on to where from has none.
int CopyExtendedAttributes(int from, int to)
{
    std::vector<char> names, own;
    if (const int err = ListAttributes(from, names))
        return err;
    for (size_t i = 0; i < names.size(); i += std::strlen(&names[i]) + 1)
        if (!IsKernelAttribute(&names[i]))
            if (const int err = CopyAttribute(from, to, &names[i]))
                return err;
    // A directory's default entries given to the new file must not open it wider than the old one.
    if (!Listed(names, kAccessAcl) && ListAttributes(to, own) == 0 && Listed(own, kAccessAcl) &&
        g_sys.fremovexattr(to, kAccessAcl) != 0)
        return errno;
    return 0;
}

// The inode flags a user may set that a plain write keeps (chattr d A S C c m t). The others the
// kernel reports are its own (extents, inline data, encryption, verity) or need a privilege
// (immutable, append-only: such a file is never written anyway), and are never copied.
constexpr unsigned kUserFlags =
    FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_NOCOW_FL | FS_COMPR_FL | FS_NOCOMP_FL | FS_NOTAIL_FL;

// fd's inode flags; 0 where its file system has none.
int GetFlags(int fd, unsigned& flags)
{
    int value = 0;
    if (g_sys.ioctlPtr(fd, FS_IOC_GETFLAGS, &value) != 0) {
        flags = 0;
        return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL ? 0 : errno;
    }
    flags = static_cast<unsigned>(value);
    return 0;
}

// Makes the flags of to within mask those of from.
int CopyFlagsIn(CFile& to, const staging::Target& from, unsigned mask)
{
    unsigned want = 0, own = 0;
    if (const int err = GetFlags(Fd(from.node), want))
        return err;
    if (const int err = GetFlags(Fd(to), own))
        return err;
    const unsigned flags = (own & ~mask) | (want & mask);
    if (flags == own)
        return 0;
    int value = static_cast<int>(flags);
    return g_sys.ioctlPtr(Fd(to), FS_IOC_SETFLAGS, &value) == 0 ? 0 : errno;
}

}   // namespace

namespace staging {

const int kErrorIsDirectory = EISDIR;
const int kErrorExists = EEXIST;

int Resolve(const char* pszName, Target& target)
{
    posix::Walked walked;
    const int err = posix::WalkName(pszName, walked);
    target.bPlantedSymlink = walked.plantedSymlink;
    target.bCharacterDevice = target.bNoReader = target.bOthersFile = FALSE;
    if (err != 0)
        return err;
    if (walked.descriptor >= 0) {
        const int fd = g_sys.fcntl(walked.descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            return errno;
        struct stat st;
        target.kind = Kind::descriptor;
        target.strPath = pszName;
        target.node.Attach(fd, pszName);
        target.bCharacterDevice = g_sys.fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
        return 0;
    }
    // A file or directory behind another process's descriptor is reached past its directory's
    // permissions: only what nothing can be lost in (a pipe, a socket, a terminal) is taken.
    if (walked.throughProc && walked.node >= 0 && (S_ISREG(walked.st.st_mode) || S_ISDIR(walked.st.st_mode))) {
        g_sys.close(walked.node);
        if (walked.dirFd >= 0)
            g_sys.close(walked.dirFd);
        return EACCES;
    }
    target.strPath = walked.path.c_str();
    target.strLeaf = walked.leaf.c_str();
    if (walked.dirFd >= 0)
        target.dir.Attach(walked.dirFd, PathDirectory(target.strPath));
    if (walked.node >= 0)
        target.node.Attach(walked.node, target.strPath);
    if (walked.node < 0)
        target.kind = Kind::missing;
    else if (S_ISDIR(walked.st.st_mode))
        target.kind = Kind::directory;
    else if (S_ISREG(walked.st.st_mode))
        target.kind = Kind::regular;
    else
        target.kind = Kind::device;
    target.bCharacterDevice = walked.node >= 0 && S_ISCHR(walked.st.st_mode);
    return 0;
}

int OpenExisting(Target& target)
{
    if (target.kind == Kind::descriptor)
        return 0;
    const int dirFd = Fd(target.dir);
    if (IsOthersFileInSharedDir(dirFd, Fd(target.node))) {
        target.bOthersFile = TRUE;
        return EACCES;
    }
    const int flags = O_CLOEXEC | O_LARGEFILE | (target.bWithoutWaiting ? O_NONBLOCK : 0);
    int fd = -1;
    if (target.kind == Kind::regular)
        fd = posix::OpenFound(dirFd, target.strLeaf, Fd(target.node), O_RDWR | flags);
    target.bReadable = fd >= 0;
    if (fd < 0 && (target.kind != Kind::regular || errno != ESTALE))
        fd = posix::OpenFound(dirFd, target.strLeaf, Fd(target.node), O_WRONLY | flags);
    if (fd < 0) {
        target.bNoReader = errno == ENXIO && IsFifo(Fd(target.node));
        return errno;
    }
    // Written as any file is, once open: a write to a full FIFO waits.
    if (target.bWithoutWaiting && g_sys.fcntl(fd, F_SETFL, g_sys.fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK) != 0) {
        const int err = errno;
        g_sys.close(fd);
        return err;
    }
    target.node.Attach(fd, target.strPath);
    return 0;
}

int CreateMissing(Target& target)
{
    const int fd = g_sys.openat(Fd(target.dir), target.strLeaf,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_LARGEFILE, 0666);
    if (fd < 0)
        return errno;
    target.node.Attach(fd, target.strPath);
    return 0;
}

BOOL IsSameFile(const Target& first, const Target& second)
{
    if (first.node.IsOpen() || second.node.IsOpen())
        return first.node.IsOpen() && second.node.IsOpen() && SameNode(Fd(first.node), Fd(second.node));
    return first.dir.IsOpen() && second.dir.IsOpen() && first.strLeaf == second.strLeaf &&
        SameNode(Fd(first.dir), Fd(second.dir));
}

BOOL IsSameFile(const Target& target, const CFile& file)
{
    return target.node.IsOpen() && file.IsOpen() && SameNode(Fd(target.node), Fd(file));
}

int RandomBytes(unsigned char (&random)[8])
{
    if (g_sys.getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return errno != 0 ? errno : EIO;
    return 0;
}

int CreateTemp(const Target& target, CFile& file, CString& strTemp, TempState& state)
{
    strTemp = CString();
    state = TempState();
    const int dirFd = Fd(target.dir);
    // Private while it replaces an existing file, whose permissions it takes at the end; a new
    // file gets what a plain create gives it (the umask, or the directory's default entries).
    const mode_t mode = target.kind == Kind::regular ? 0600 : 0666;
    // Unnamed until the commit, so that even a killed process leaves nothing behind; a named file
    // could never be removed again from an append-only directory.
    int fd = -1;
    std::string name;
    if (const int err = posix::CreateTempFile(
            dirFd, mode, PathTempName, [&] { return IsAppendOnlyDirectory(target) ? EPERM : 0; }, fd, name))
        return err;
    strTemp = name.c_str();
    file.Attach(fd, target.strPath);
    return 0;
}

int CreateSpareTemp(const Target& target, CFile& file)
{
    const int dirFd = g_sys.open(g_pszSpareDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0)
        return errno;
    // Never named: a named file there would outlive a killed run with the output's new content.
    const int fd = g_sys.openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | O_LARGEFILE, 0600);
    const int err = errno;
    g_sys.close(dirFd);
    if (fd < 0)
        return err;
    file.Attach(fd, target.strPath);
    return 0;
}

int ReserveSpace(CFile& file, ULONGLONG nLength)
{
    if (nLength == 0 || g_sys.fallocate(Fd(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(nLength)) == 0)
        return 0;
    return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL || errno == EFBIG ? 0 : errno;
}

const int kNoWriteBack = -1;

namespace {

int WriteBack(CFile& file, ULONGLONG nOffset, ULONGLONG nCount, unsigned flags)
{
    int rc;
    do
        rc = g_sys.sync_file_range(Fd(file), static_cast<off_t>(nOffset), static_cast<off_t>(nCount), flags);
    while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return 0;
    // Not a file with pages to write back (a pipe), or a kernel without the call.
    return errno == ESPIPE || errno == EINVAL || errno == ENOSYS ? kNoWriteBack : errno;
}

}   // namespace

int StartWriteBack(CFile& file, ULONGLONG nOffset, ULONGLONG nCount)
{
    return WriteBack(file, nOffset, nCount, SYNC_FILE_RANGE_WRITE);
}

int WaitWriteBack(CFile& file, ULONGLONG nOffset, ULONGLONG nCount)
{
    return WriteBack(file, nOffset, nCount,
                     SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

int ShareExtents(CFile& file, const CFile& source)
{
    return g_sys.ioctl(Fd(file), FICLONE, Fd(source)) == 0 ? 0 : errno;
}

int StampContent(const CFile& file, ContentStamp& stamp)
{
    // The kernel stamps a change with its coarse clock, cut to the file system's granularity: a write
    // within the tick of the last change leaves the same time. The stamp is taken once that tick is
    // past, so that any later write shows; a file system that keeps whole seconds (its times with no
    // nanoseconds) needs two of them past.
    for (unsigned attempt = 0; attempt < 50; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        struct stat st;
        if (g_sys.fstat(Fd(file), &st) != 0)
            return errno;
        const long long nsChanged = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
        const long long nsNow = now.tv_sec * 1000000000LL + now.tv_nsec;
        const long long nsPast = st.st_ctim.tv_nsec == 0 ? 2000000000LL : 10000000LL;
        if (nsNow - nsChanged >= nsPast) {
            stamp.nSize = st.st_size;
            stamp.changed = st.st_ctim;
            stamp.modified = st.st_mtim;
            return 0;
        }
        if (st.st_ctim.tv_nsec == 0)
            return EAGAIN;   // not worth waiting seconds for
        const timespec tick = {0, 1000000};
        ::nanosleep(&tick, nullptr);
    }
    return EAGAIN;
}

BOOL IsUnchangedSince(const CFile& file, const ContentStamp& stamp)
{
    struct stat st;
    return g_sys.fstat(Fd(file), &st) == 0 && st.st_size == stamp.nSize && st.st_ctim.tv_sec == stamp.changed.tv_sec &&
        st.st_ctim.tv_nsec == stamp.changed.tv_nsec && st.st_mtim.tv_sec == stamp.modified.tv_sec &&
        st.st_mtim.tv_nsec == stamp.modified.tv_nsec;
}

// A seek past the end leaves a hole wherever the file system keeps them.
int AllowHoles(CFile& /*file*/)
{
    return 0;
}

int CopyFlags(CFile& file, const Target& target)
{
    return CopyFlagsIn(file, target, kUserFlags & ~FS_SYNC_FL);
}

// Last, since every write after it would be synchronous.
int CopySyncFlag(CFile& file, const Target& target)
{
    return CopyFlagsIn(file, target, FS_SYNC_FL);
}

int CopyAttributes(CFile& file, const TempState& /*state*/, Target& target, BOOL& bOwnerKept)
{
    const int fd = Fd(file);
    struct stat st, own;
    if (g_sys.fstat(Fd(target.node), &st) != 0)
        return errno;
    // Only where the caller may; a file that cannot keep its owner and group is not replaced.
    if (g_sys.fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (g_sys.fstat(fd, &own) != 0)
            return errno;
        bOwnerKept = own.st_uid == st.st_uid && own.st_gid == st.st_gid;
        if (!bOwnerKept)
            return 0;
    }
    bOwnerKept = TRUE;
    if (const int err = CopyExtendedAttributes(Fd(target.node), fd))
        return err;
    return g_sys.fchmod(fd, ModeAfterWrite(st.st_mode)) == 0 ? 0 : errno;
}

int Keep(CFile& file, const Target& target, CString& strTemp)
{
    if (!strTemp.IsEmpty())
        return 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        if (const int err = PathTempName(name))
            return err;
        const posix::CFatalSignalsDeferred deferred;
        const int err = LinkUnnamed(Fd(file), Fd(target.dir), name.c_str());
        if (err == EEXIST)
            continue;
        if (err != 0)
            return err;
        strTemp = name.c_str();
        posix::RemoveOnSignal(Fd(target.dir), name.c_str());
        return 0;
    }
    return EEXIST;
}

int RenameOver(CFile& /*file*/, const CString& strTemp, Target& target)
{
    const int dirFd = Fd(target.dir);
    const posix::CFatalSignalsDeferred deferred;
    if (target.kind != Kind::missing) {
        if (g_sys.renameat(dirFd, strTemp, dirFd, target.strLeaf) != 0)
            return errno;
    } else if (g_sys.renameat2(dirFd, strTemp, dirFd, target.strLeaf, RENAME_NOREPLACE) != 0) {
        // A file system that cannot rename without replacing: a second link, then the first goes.
        if (errno != EINVAL || g_sys.linkat(dirFd, strTemp, dirFd, target.strLeaf, 0) != 0)
            return errno;
        g_sys.unlinkat(dirFd, strTemp, 0);
    }
    posix::ForgetOnSignal(strTemp);
    return 0;
}

BOOL IsRefusedRename(int err)
{
    // EPERM: another user's file in a sticky directory; EBUSY and EXDEV: a file that is a mount point.
    return err == EPERM || err == EBUSY || err == EXDEV;
}

void Discard(CFile& file, const Target& target, CString& strTemp)
{
    file.Abort();
    if (!strTemp.IsEmpty()) {
        const posix::CFatalSignalsDeferred deferred;
        g_sys.unlinkat(Fd(target.dir), strTemp, 0);
        posix::ForgetOnSignal(strTemp);
        strTemp = CString();
    }
}

int SyncDirectory(const Target& target)
{
    const int fd = g_sys.openat(Fd(target.dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return 0;   // a directory that cannot be read cannot be synced either: nothing is known
    const int err = g_sys.fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    g_sys.close(fd);
    return err;
}

int LinkNew(CFile& file, const Target& target)
{
    if (target.kind != Kind::missing)
        return EEXIST;
    return LinkUnnamed(Fd(file), Fd(target.dir), target.strLeaf);
}

int Unname(CFile& /*file*/, const Target& target, CString& strTemp)
{
    if (strTemp.IsEmpty())
        return 0;
    const posix::CFatalSignalsDeferred deferred;
    // Where the name stays, it holds the new content: the caller says so, and nothing removes it.
    const int err = g_sys.unlinkat(Fd(target.dir), strTemp, 0) == 0 ? 0 : errno;
    posix::ForgetOnSignal(strTemp);
    strTemp = CString();
    return err;
}

BOOL IsAppendOnlyDirectory(const Target& target)
{
    const int fd = g_sys.openat(Fd(target.dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return FALSE;
    unsigned flags = 0;
    const bool appendOnly = GetFlags(fd, flags) == 0 && (flags & FS_APPEND_FL) != 0;
    g_sys.close(fd);
    return appendOnly;
}

void HoldTermination(BOOL bHold)
{
    if (bHold)
        posix::HoldFatalSignals();
    else
        posix::ReleaseFatalSignals();
}

}   // namespace staging
