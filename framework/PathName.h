// PathName: splitting a file name into its folder and its base name, with the system's separators,
// and the names of temporary files.
#pragma once
#include "CString.h"

// The folder part of pszPath, without a trailing separator unless it is a root ("/", "C:\",
// "C:"); "." for a bare name.
CString PathFolder(const char* pszPath);
// The part of pszPath after its last separator.
CString PathBaseName(const char* pszPath);
// pszPath without the extension of its base name ("a/b.txt" -> "a/b"; "a.d/b" stays).
CString PathWithoutExtension(const char* pszPath);
// strFolder and pszName joined by a separator (none added when the folder ends in one).
CString PathJoin(const CString& strFolder, const char* pszName);
// The name of a temporary file beside the output, ".strindle-" and the 8 random bytes in hex,
// ".tmp": the same length whatever the bytes.
CString PathTempName(const unsigned char (&random)[8]);
