// PathName: splitting a file name into its directory and its base name, with the system's separators.
#pragma once
#include "CString.h"

// The directory part of pszPath, without a trailing separator unless it is a root ("/", and on
// Windows "C:\" and "C:") or the separator follows a colon on any system ("a:/x" -> "a:/");
// "." for a bare name.
CString PathDirectory(const char* pszPath);
// The part of pszPath after its last separator.
CString PathBaseName(const char* pszPath);
// pszPath without the extension of its base name ("a/b.txt" -> "a/b"; "a.d/b" stays).
CString PathWithoutExtension(const char* pszPath);
// strDir and pszName joined by a separator (none added when the directory ends in one).
CString PathJoin(const CString& strDir, const char* pszName);
