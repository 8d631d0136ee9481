// Reading FIND or REPLACE from a file (--find-file, --replace-file), byte for byte.
#pragma once
#include <string>

namespace posix {

// Reads the whole file pszName names into strBytes, opened as the input is (a link another user
// planted in a sticky directory is not followed). Returns "" when it was read, else why not, in
// words that name pszFlag ("--find-file") and the file.
std::string ReadValueFile(const char* pszFlag, const char* pszName, std::string& strBytes);

}   // namespace posix
