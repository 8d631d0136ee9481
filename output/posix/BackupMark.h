// The mark that tells this program's backup of a file from anything else named like one. The
// backup's bytes stay exactly the file's old bytes, so the mark lives beside them: an extended
// attribute naming the file it is a backup of (its device, inode and birth time), or where the file system
// keeps no extended attributes, a modification time made from that identity (a day in 1980 that
// no editor writes). Both are synced with the backup and survive a crash.
#pragma once

namespace posix {

enum class BackupMark {
    none,         // not marked as a backup of that file
    unfinished,   // the backup of a write into that file that has not finished
    finished,     // the backup of a write into that file that finished: it is garbage
};

// Marks backupFd as the backup of the file open in outputFd; 0 or errno.
int MarkBackup(int backupFd, int outputFd, BackupMark mark);
// The mark of backupFd (open for reading) for the file open in outputFd.
BackupMark ReadBackupMark(int backupFd, int outputFd);

}   // namespace posix
