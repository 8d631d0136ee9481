// What the POSIX backend remembers about a temporary file and a backup, held by their caller
// between the staging calls that make, keep and end them.
#pragma once
#include <string>
#include <sys/types.h>
#include <time.h>

namespace staging {

// A temporary file is reached through its descriptor and its name alone.
struct TempState
{};

// Set by CreateBackup: the directory the backup is in, the name it gets there once whole, and the
// temporary name it has until then where the file system has no unnamed files.
struct BackupState
{
    int nDirFd = -1;           // the output's directory, or the spare one, which is then its own
    bool bOwnsDirFd = false;   // nDirFd is the spare directory's file descriptor, closed with the backup
    std::string strLeaf;       // its name
    std::string strTemp;       // its temporary name, while it has one
    bool bNamed = false;       // KeepBackup gave it strLeaf
    int nOutputFd = -1;        // the output it is the backup of (the caller's), for its mark
};

// Set by StampContent: what a write to the file would change.
struct ContentStamp
{
    off_t nSize = 0;
    timespec changed = {};    // the time of its last change (ctime)
    timespec modified = {};   // of its content (mtime)
};

}   // namespace staging
