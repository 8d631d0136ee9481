// The staging primitives of the POSIX backend: names walked once through directory file descriptors,
// O_TMPFILE where the file system has it and random exclusive names otherwise, attributes copied
// without ever widening access, renameat within the directory held by its file descriptor.
#include "StagingSystem.h"
#include "PathName.h"
#include "TempName.h"
#include "PathWalk.h"
#include "BackupMark.h"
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
#include <unistd.h>
#include <vector>

using posix::g_sys;

namespace {

int Fd(const CFile& file)
{
    return static_cast<int>(file.m_hFile);
}

bool SameNode(int first, int second)
{
    struct stat a, b;
    return g_sys.fstat(first, &a) == 0 && g_sys.fstat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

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

// The names of fd's extended attributes; an empty list where the file system has none.
int ListAttributes(int fd, std::vector<char>& names)
{
    for (;;) {
        const ssize_t size = g_sys.flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS ? (names.clear(), 0) : errno;
        names.resize(static_cast<size_t>(size));
        const ssize_t n = g_sys.flistxattr(fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<size_t>(n));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

bool Listed(const std::vector<char>& names, const char* name)
{
    for (size_t i = 0; i < names.size(); i += std::strlen(&names[i]) + 1)
        if (std::strcmp(&names[i], name) == 0)
            return true;
    return false;
}

int CopyAttribute(int from, int to, const char* name)
{
    std::vector<char> value;
    for (;;) {
        const ssize_t size = g_sys.fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return errno == ENODATA ? 0 : errno;
        value.resize(static_cast<size_t>(size) + 1);
        const ssize_t n = g_sys.fgetxattr(from, name, value.data(), value.size());
        if (n >= 0)
            return g_sys.fsetxattr(to, name, value.data(), static_cast<size_t>(n), 0) == 0 ? 0 : errno;
        if (errno != ERANGE)
            return errno;
    }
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
    static const char kAccessAcl[] = "system.posix_acl_access";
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

// Whether an unnamed file can be given a name later: through /proc, or by the descriptor itself,
// which takes CAP_DAC_READ_SEARCH.
bool CanNameUnnamedFiles()
{
    struct stat st;
    return g_sys.stat("/proc/self/fd", &st) == 0 || ::geteuid() == 0;
}

int LinkUnnamed(int fd, int dirFd, const char* name)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (g_sys.linkat(AT_FDCWD, self, dirFd, name, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    return g_sys.linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

constexpr char kBackupSuffix[] = ".strindle-backup";
using posix::g_pszSpareDir;

int SyncDirFd(int dirFd)
{
    const int fd = g_sys.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int err = g_sys.fsync(fd) == 0 ? 0 : errno;
    g_sys.close(fd);
    return err;
}

int CreateExclusive(int dirFd, const std::string& name)
{
    return g_sys.openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_LARGEFILE,
                        0600);
}

// Makes the backup in dirFd without its name: unnamed where the file system has such files, else
// under a temporary name that the signal handler removes (state.strTemp). It gets its name only once
// it is whole and on disk (NameBackup).
int CreateNamelessBackup(int dirFd, int& fd, staging::BackupState& state)
{
    if (CanNameUnnamedFiles()) {
        fd = g_sys.openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | O_LARGEFILE, 0600);
        if (fd >= 0)
            return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        if (const int err = BackupTempName(name))
            return err;
        const posix::CFatalSignalsDeferred deferred;
        fd = CreateExclusive(dirFd, name);
        if (fd >= 0) {
            state.strTemp = name;
            posix::RemoveOnSignal(dirFd, name.c_str());
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// The backup of the file open in outputFd could have st: a regular file with one link, the caller's
// or that file's owner's, that gives nobody access that file does not.
bool CouldBeBackup(const struct stat& st, int outputFd)
{
    struct stat out;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || g_sys.fstat(outputFd, &out) != 0)
        return false;
    if (st.st_uid != out.st_uid)
        return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    const mode_t allowed = st.st_gid == out.st_gid ? out.st_mode : out.st_mode & ~static_cast<mode_t>(070);
    return (st.st_mode & 0777 & ~allowed) == 0;
}

// What is at name in dirFd, as the backup of the file open in outputFd would be there. Nothing there
// is opened that could block or follow: a regular file, for reading, once seen to be one.
staging::BackupFound ClassifyBackupName(int dirFd, const char* name, int outputFd)
{
    using staging::BackupFound;
    const int ref = g_sys.openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (ref < 0)
        return errno == ENOENT ? BackupFound::none : BackupFound::inTheWay;
    struct stat st;
    BackupFound found = BackupFound::inTheWay;
    if (g_sys.fstat(ref, &st) == 0 && CouldBeBackup(st, outputFd)) {
        const int fd = g_sys.openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
        if (fd >= 0 && SameNode(fd, ref)) {
            switch (posix::ReadBackupMark(fd, outputFd)) {
            case posix::BackupMark::unfinished: found = BackupFound::unfinished; break;
            case posix::BackupMark::finished: found = BackupFound::finished; break;
            case posix::BackupMark::none: found = BackupFound::unmarked; break;
            }
        }
        if (fd >= 0)
            g_sys.close(fd);
    }
    g_sys.close(ref);
    return found;
}

// Gives the whole backup its name, replacing nothing there but a finished backup of the same file.
int NameBackup(int fd, staging::BackupState& state)
{
    int err = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (state.strTemp.empty()) {
            err = LinkUnnamed(fd, state.nDirFd, state.strLeaf.c_str());
        } else {
            const posix::CFatalSignalsDeferred deferred;
            const char* const temp = state.strTemp.c_str();
            const char* const leaf = state.strLeaf.c_str();
            err = g_sys.renameat2(state.nDirFd, temp, state.nDirFd, leaf, RENAME_NOREPLACE) == 0 ? 0 : errno;
            // A file system that cannot rename without replacing: a second link, then the first goes.
            if (err == EINVAL && (err = g_sys.linkat(state.nDirFd, temp, state.nDirFd, leaf, 0) == 0 ? 0 : errno) == 0)
                g_sys.unlinkat(state.nDirFd, temp, 0);
            if (err == 0) {
                posix::ForgetOnSignal(temp);
                state.strTemp.clear();
            }
        }
        if (err == 0) {
            state.bNamed = true;
            return 0;
        }
        if (err != EEXIST ||
            ClassifyBackupName(state.nDirFd, state.strLeaf.c_str(), state.nOutputFd) != staging::BackupFound::finished ||
            g_sys.unlinkat(state.nDirFd, state.strLeaf.c_str(), 0) != 0)
            return err;
    }
    return err;
}

// The start of the name of every backup of the output pszLeaf in the private spare directory.
std::string SparePrefix(const char* pszLeaf)
{
    return std::string(pszLeaf).substr(0, 200) + kBackupSuffix + "-";
}

// A backup in the spare directory, to be named there at random, the output's name first (shortened
// to fit).
int CreateSpareBackup(const char* pszLeaf, int& fd, staging::BackupState& state)
{
    int dirFd = -1;
    if (const int err = posix::OpenPrivateSpare(true, dirFd))
        return err;
    unsigned char bytes[8];
    if (const int err = staging::RandomBytes(bytes)) {
        g_sys.close(dirFd);
        return err;
    }
    char tail[40];
    std::snprintf(tail, sizeof tail, "%02x%02x%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5], bytes[6], bytes[7]);
    state.nDirFd = dirFd;
    state.bOwnsDirFd = true;
    state.strLeaf = SparePrefix(pszLeaf) + tail;
    if (const int err = CreateNamelessBackup(dirFd, fd, state)) {
        g_sys.close(dirFd);
        state = staging::BackupState();
        return err;
    }
    return 0;
}

// Gives the backup the output's owner, group, access-control list and permissions where the caller
// may, beside the output; what it cannot give is taken away rather than widened. Where it is not the
// output's owner's, it is the caller's alone (0600, no list); outside the output's directory, where
// others may look, its owner's alone (no group or other bits, no list).
int ShapeBackup(int fd, int node, bool beside)
{
    struct stat st, own;
    if (g_sys.fstat(node, &st) != 0)
        return errno;
    g_sys.fchown(fd, st.st_uid, st.st_gid);
    if (g_sys.fstat(fd, &own) != 0)
        return errno;
    mode_t mode = st.st_mode & 0777;
    const bool ownersOnly = own.st_uid != st.st_uid || !beside;
    if (own.st_uid != st.st_uid)
        mode = 0600;                                         // the caller's own file, for the caller
    else if (!beside)
        mode &= 0700;
    if (own.st_gid != st.st_gid)
        mode &= ~static_cast<mode_t>(0070);                  // another group than the output's
    static const char kAccessAcl[] = "system.posix_acl_access";
    std::vector<char> names, given;
    // The output's access-control list where the caller may give it (with the output's owner and
    // group, for its mask); otherwise none, not even a directory's default entries.
    const bool copied = !ownersOnly && own.st_gid == st.st_gid && ListAttributes(node, names) == 0 &&
                        Listed(names, kAccessAcl) && CopyAttribute(node, fd, kAccessAcl) == 0;
    if (!copied && ListAttributes(fd, given) == 0 && Listed(given, kAccessAcl) && g_sys.fremovexattr(fd, kAccessAcl) != 0)
        return errno;
    return g_sys.fchmod(fd, mode) == 0 ? 0 : errno;
}

} // namespace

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
    // Unnamed until the commit, so that even a killed process leaves nothing behind.
    if (CanNameUnnamedFiles()) {
        const int fd = g_sys.openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | O_LARGEFILE, mode);
        if (fd >= 0) {
            file.Attach(fd, target.strPath);
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    // A named file could never be removed again from an append-only directory.
    if (IsAppendOnlyDirectory(target))
        return EPERM;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        if (const int err = PathTempName(name))
            return err;
        // Handed to the signal handler as it is made: no signal finds it named but unknown.
        const posix::CFatalSignalsDeferred deferred;
        const int fd = g_sys.openat(dirFd, name.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_LARGEFILE, mode);
        if (fd >= 0) {
            strTemp = name.c_str();
            posix::RemoveOnSignal(dirFd, name.c_str());
            file.Attach(fd, target.strPath);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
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

int ShareExtents(CFile& file, const CFile& source)
{
    return g_sys.ioctl(Fd(file), FICLONE, Fd(source)) == 0 ? 0 : errno;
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

BackupFound FindBackup(const Target& target, CString& strBackup)
{
    const std::string name = std::string(target.strLeaf.GetString()) + kBackupSuffix;
    strBackup = target.strPath + kBackupSuffix;
    const BackupFound beside = ClassifyBackupName(Fd(target.dir), name.c_str(), Fd(target.node));
    if (beside == BackupFound::unfinished)
        return beside;
    // A backup the output's directory refused is in the private spare directory, known by its mark.
    int dirFd = -1;
    if (posix::OpenPrivateSpare(false, dirFd) != 0)
        return beside;
    BackupFound found = beside;
    for (const std::string& spare : posix::NamesStartingWith(dirFd, SparePrefix(target.strLeaf))) {
        const BackupFound mark = ClassifyBackupName(dirFd, spare.c_str(), Fd(target.node));
        if (mark == BackupFound::unfinished || (mark == BackupFound::finished && found == BackupFound::none)) {
            found = mark;
            strBackup = PathJoin(PathJoin(g_pszSpareDir, posix::PrivateSpareName().c_str()), spare.c_str());
        }
        if (found == BackupFound::unfinished)
            break;
    }
    g_sys.close(dirFd);
    return found;
}

int CreateBackup(const Target& target, CFile& backup, CString& strBackup, BackupState& state)
{
    if (!target.bReadable)
        return EACCES;
    state = BackupState();
    state.nDirFd = Fd(target.dir);
    state.strLeaf = std::string(target.strLeaf.GetString()) + kBackupSuffix;
    int fd = -1;
    if (const int err = CreateNamelessBackup(state.nDirFd, fd, state)) {
        state = BackupState();
        if (CreateSpareBackup(target.strLeaf, fd, state) != 0)
            return err;
        strBackup = PathJoin(PathJoin(g_pszSpareDir, posix::PrivateSpareName().c_str()), state.strLeaf.c_str());
    } else {
        strBackup = target.strPath + kBackupSuffix;
    }
    state.nOutputFd = Fd(target.node);
    backup.Attach(fd, strBackup);
    if (const int err = ShapeBackup(fd, Fd(target.node), !state.bOwnsDirFd)) {
        RemoveBackup(backup, strBackup, state);
        return err;
    }
    return 0;
}

int KeepBackup(CFile& backup, BackupState& state)
{
    if (const int err = posix::MarkBackup(Fd(backup), state.nOutputFd, posix::BackupMark::unfinished))
        return err;
    if (g_sys.fsync(Fd(backup)) != 0)
        return errno;
    if (const int err = NameBackup(Fd(backup), state))
        return err;
    return SyncDirFd(state.nDirFd);
}

int FinishBackup(CFile& backup, BackupState& state)
{
    if (const int err = posix::MarkBackup(Fd(backup), state.nOutputFd, posix::BackupMark::finished))
        return err;
    return g_sys.fsync(Fd(backup)) == 0 ? 0 : errno;
}

void LeaveBackup(CFile& backup, BackupState& state)
{
    backup.Abort();
    if (!state.strTemp.empty())
        posix::ForgetOnSignal(state.strTemp.c_str());
    if (state.bOwnsDirFd)
        g_sys.close(state.nDirFd);
    state = BackupState();
}

int RemoveBackup(CFile& backup, CString& strBackup, BackupState& state)
{
    backup.Abort();
    int err = 0;
    {
        const posix::CFatalSignalsDeferred deferred;
        const std::string& name = state.bNamed ? state.strLeaf : state.strTemp;
        if (!name.empty() && g_sys.unlinkat(state.nDirFd, name.c_str(), 0) != 0)
            err = errno;
        else if (state.bNamed)
            SyncDirFd(state.nDirFd);
        LeaveBackup(backup, state);
    }
    if (err == 0)
        strBackup = CString();
    return err;
}

void HoldTermination(BOOL bHold)
{
    if (bHold)
        posix::HoldFatalSignals();
    else
        posix::ReleaseFatalSignals();
}

} // namespace staging
