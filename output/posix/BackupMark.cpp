// The backup's mark: an extended attribute where the file system keeps them, a modification time
// where it does not.
#include "BackupMark.h"
#include "SysCalls.h"
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

using posix::g_sys;

namespace {

constexpr char kAttribute[] = "user.strindle.backup-of";
constexpr char kFinished[] = " finished";
// 1980-01-02 00:00:00 UTC: the times a mark takes lie in the 97 days after, on even seconds.
constexpr time_t kMarkEpoch = 315619200;

// What tells the output apart from every other file, now and later: its device and inode, and since
// an inode number is reused once its file is gone, its birth time where the file system keeps one.
struct Identity
{
    unsigned long long dev = 0, ino = 0, born = 0;
};

bool IdentityOf(int outputFd, Identity& id)
{
    struct stat st;
    if (g_sys.fstat(outputFd, &st) != 0)
        return false;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    struct statx sx
    {};
    if (g_sys.statx(outputFd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        id.born = static_cast<unsigned long long>(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec;
    return true;
}

std::string AttributeValue(const Identity& output, posix::BackupMark mark)
{
    char text[96];
    std::snprintf(text, sizeof text, "%llu:%llu:%llu", output.dev, output.ino, output.born);
    return std::string(text) + (mark == posix::BackupMark::finished ? kFinished : "");
}

time_t MarkTime(const Identity& output, posix::BackupMark mark)
{
    const unsigned long long id =
        (output.dev * 0x9e3779b97f4a7c15ULL ^ output.ino) * 0x9e3779b97f4a7c15ULL ^ output.born;
    return kMarkEpoch + static_cast<time_t>((id % (1u << 21)) * 4) + (mark == posix::BackupMark::finished ? 2 : 0);
}

bool NoAttributes(int err)
{
    return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

}   // namespace

namespace posix {

int MarkBackup(int backupFd, int outputFd, BackupMark mark)
{
    Identity output;
    if (!IdentityOf(outputFd, output))
        return errno;
    const std::string value = AttributeValue(output, mark);
    if (g_sys.fsetxattr(backupFd, kAttribute, value.data(), value.size(), 0) == 0)
        return 0;
    if (!NoAttributes(errno))
        return errno;
    const struct timespec times[2] = {{MarkTime(output, mark), 0}, {MarkTime(output, mark), 0}};
    return g_sys.futimens(backupFd, times) == 0 ? 0 : errno;
}

BackupMark ReadBackupMark(int backupFd, int outputFd)
{
    Identity output;
    struct stat backup;
    if (!IdentityOf(outputFd, output) || g_sys.fstat(backupFd, &backup) != 0)
        return BackupMark::none;
    char value[96];
    const ssize_t n = g_sys.fgetxattr(backupFd, kAttribute, value, sizeof value);
    if (n >= 0) {
        const std::string got(value, static_cast<size_t>(n));
        for (const BackupMark mark : {BackupMark::unfinished, BackupMark::finished})
            if (got == AttributeValue(output, mark))
                return mark;
        return BackupMark::none;
    }
    if (errno != ENODATA && !NoAttributes(errno))
        return BackupMark::none;
    for (const BackupMark mark : {BackupMark::unfinished, BackupMark::finished})
        if (backup.st_mtim.tv_sec == MarkTime(output, mark) && backup.st_mtim.tv_nsec == 0)
            return mark;
    return BackupMark::none;
}

}   // namespace posix
