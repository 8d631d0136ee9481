// The caller's own directory for the backups that an output's directory refuses: in the system's
// directory for files that survive a reboot, made 0700 where it is missing, and used only where it
// is a directory the caller owns that nobody else may enter, so that no name in it is another
// user's.
#pragma once
#include <string>
#include <vector>

namespace posix {

// The system's directory for files that survive a reboot (/tmp may not).
extern const char* const g_pszSpareDir;

// The private directory's name within g_pszSpareDir.
std::string PrivateSpareName();
// Opens the private directory, making it first where bCreate and it is missing; 0 and its file
// descriptor, or the error (EPERM where something else has its name).
int OpenPrivateSpare(bool bCreate, int& dirFd);
// The names in the directory dirFd that start with prefix.
std::vector<std::string> NamesStartingWith(int dirFd, const std::string& prefix);

}   // namespace posix
