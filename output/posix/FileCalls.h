// The calls on files that the POSIX staging primitives and the backup's share: through the call
// table, on file descriptors.
#pragma once
#include "CFile.h"
#include <string>
#include <vector>

namespace posix {

// The descriptor a CFile holds.
int Fd(const CFile& file);
// TRUE when both descriptors are the same file.
bool SameNode(int first, int second);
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
// Creates name in dirFd exclusively, private, open for reading and writing; a descriptor or -1.
int CreateExclusive(int dirFd, const std::string& name);

} // namespace posix
