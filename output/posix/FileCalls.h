// The calls on files that the POSIX staging primitives and the backup's share: through the call
// table, on file descriptors.
#pragma once
#include "CFile.h"
#include "PathWalk.h"
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace posix {

// The extended attribute that holds a file's access ACL.
inline constexpr char kAccessAcl[] = "system.posix_acl_access";

// The descriptor a CFile holds.
int Fd(const CFile& file);
// The names of fd's extended attributes; an empty list where the file system has none.
int ListAttributes(int fd, std::vector<char>& names);
bool Listed(const std::vector<char>& names, const char* name);
// Copies the extended attribute name from one descriptor to another; 0 where from has none.
int CopyAttribute(int from, int to, const char* name);
// Whether an unnamed file can be given a name later: through /proc, or by the descriptor itself,
// which takes CAP_DAC_READ_SEARCH.
bool CanNameUnnamedFiles();
// Gives the unnamed file fd the name in dirFd, replacing nothing; 0 or errno.
int LinkUnnamed(int fd, int dirFd, const char* name);
// Syncs the directory dirFd (an O_PATH descriptor will do); 0 or errno.
int SyncDirFd(int dirFd);
// Creates a temporary file in dirFd with mode, open for reading and writing, in fd: unnamed
// (O_TMPFILE) where an unnamed file can be named later and the file system has them; else under
// the first free one of 100 names from makeName, created exclusively and handed to the signal
// handler as one step, its name in strName. refuseNamed, when given, is asked before the first
// name: an error it returns is returned instead. 0 or errno.
int CreateTempFile(int dirFd, mode_t mode, int (*makeName)(std::string&), const std::function<int()>& refuseNamed,
                   int& fd, std::string& strName);

}   // namespace posix
