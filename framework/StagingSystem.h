// The system's part of staging an output file: the primitives CStagedFile's policy is built from.
// Each returns 0 or the system's error code (errno on POSIX, a Win32 error on Windows).
#pragma once
#include "CFile.h"

namespace staging {

enum class Kind {
    missing,   // nothing there yet: the file is created
    regular,   // an existing file, replaced as a whole
    folder,    // never written
    device,    // a device or a pipe, written as it is: nothing there can be lost
};

struct Target
{
    Kind kind = Kind::missing;
    CString strPath;     // the name the content goes to: links followed, or the name given for a device
    CString strFolder;   // the folder that holds strPath
};

// Follows pszName the way opening it for writing would and says what is there. Fails where that
// open would fail on the name itself: a link loop, a chain of links too long, a link that the
// protected-symlink rule of sticky, world-writable folders forbids following.
int Resolve(const char* pszName, Target& target);
// Fails as opening the existing file for writing would: no write permission, a read-only file.
int CheckWritable(const Target& target);
// Creates a new, empty file in strFolder, open for reading and writing, readable by its owner
// only, that is gone again if the process ends before Publish; strTemp is its name, empty while
// it has none.
int CreateTemp(const CString& strFolder, CFile& file, CString& strTemp);
// Gives the open temporary file what the existing target has besides its content (permissions,
// owner where allowed, access-control list, attributes), or a new file's permissions.
int CopyAttributes(CFile& file, const Target& target);
// Makes the temporary file one that outlives the process: gives it a name in strFolder if it has none.
int Keep(CFile& file, const CString& strFolder, CString& strTemp);
// Moves the closed, named temporary file over the target's name.
int Replace(const CString& strTemp, const Target& target);
// Closes the temporary file if it is open and removes it.
void Discard(CFile& file, CString& strTemp);
// Makes a completed move durable.
void SyncFolder(const CString& strFolder);

} // namespace staging
