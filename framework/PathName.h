// PathName: splitting a file name into its folder and its base name, with the system's separators.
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
