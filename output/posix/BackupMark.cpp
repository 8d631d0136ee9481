// The backup's mark: an extended attribute where the file system keeps them, a modification time
// where it does not.
#include "BackupMark.h"
#include "SysCalls.h"
#include <cerrno>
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

bool Identity(int outputFd, struct stat& st)
{
    return g_sys.fstat(outputFd, &st) == 0;
}

std::string AttributeValue(const struct stat& output, posix::BackupMark mark)
{
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%llu", static_cast<unsigned long long>(output.st_dev),
                  static_cast<unsigned long long>(output.st_ino));
    return std::string(text) + (mark == posix::BackupMark::finished ? kFinished : "");
}

time_t MarkTime(const struct stat& output, posix::BackupMark mark)
{
    const unsigned long long id = static_cast<unsigned long long>(output.st_dev) * 0x9e3779b97f4a7c15ULL ^
                                  static_cast<unsigned long long>(output.st_ino);
    return kMarkEpoch + static_cast<time_t>((id % (1u << 21)) * 4) + (mark == posix::BackupMark::finished ? 2 : 0);
}

bool NoAttributes(int err)
{
    return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

} // namespace

namespace posix {

int MarkBackup(int backupFd, int outputFd, BackupMark mark)
{
    struct stat output;
    if (!Identity(outputFd, output))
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
    struct stat output, backup;
    if (!Identity(outputFd, output) || g_sys.fstat(backupFd, &backup) != 0)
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

} // namespace posix
