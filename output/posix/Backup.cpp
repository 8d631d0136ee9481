// The backup primitives of the POSIX backend: a backup made without its name, copied and synced,
// marked, then named without replacing anything; recognised by its mark, beside the output or in
// the private spare directory.
#include "StagingSystem.h"
#include "BackupMark.h"
#include "FileCalls.h"
#include "PathName.h"
#include "Signals.h"
#include "SpareDirectory.h"
#include "SysCalls.h"
#include "TempName.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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
using posix::SyncDirFd;

namespace {

constexpr char kBackupSuffix[] = ".strindle-backup";

// Makes the backup in dirFd without its name: unnamed where the file system has such files, else
// under a temporary name that the signal handler removes (state.strTemp). It gets its name only once
// it is whole and on disk (NameBackup).
int CreateNamelessBackup(int dirFd, int& fd, staging::BackupState& state)
{
    return posix::CreateTempFile(dirFd, 0600, BackupTempName, nullptr, fd, state.strTemp);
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
            ClassifyBackupName(state.nDirFd, state.strLeaf.c_str(), state.nOutputFd) !=
                staging::BackupFound::finished ||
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
    std::string tail;
    if (const int err = RandomHex(tail)) {
        g_sys.close(dirFd);
        return err;
    }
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
        mode = 0600;   // the caller's own file, for the caller
    else if (!beside)
        mode &= 0700;
    if (own.st_gid != st.st_gid)
        mode &= ~static_cast<mode_t>(0070);   // another group than the output's
    std::vector<char> names, given;
    // The output's access-control list where the caller may give it (with the output's owner and
    // group, for its mask); otherwise none, not even a directory's default entries.
    const bool copied = !ownersOnly && own.st_gid == st.st_gid && ListAttributes(node, names) == 0 &&
        Listed(names, kAccessAcl) && CopyAttribute(node, fd, kAccessAcl) == 0;
    if (!copied && ListAttributes(fd, given) == 0 && Listed(given, kAccessAcl) &&
        g_sys.fremovexattr(fd, kAccessAcl) != 0)
        return errno;
    return g_sys.fchmod(fd, mode) == 0 ? 0 : errno;
}

}   // namespace

namespace staging {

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

}   // namespace staging
