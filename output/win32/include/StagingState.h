// What the Win32 backend remembers about a temporary file and a backup, held by their caller
// between the staging calls that make, keep and end them.
#pragma once
#include "CString.h"
#include "afxplatform.h"
#include <cstdint>

namespace staging {

// Set by CreateTemp: how far the temporary file could be made like the output from its creation.
struct TempState
{
    int nSecurityError = 0;   // the output's security descriptor could not be read: not to replace it
    BOOL bFaithful = TRUE;    // it has the output's owner, compression and encryption
};

// Set by CreateBackup: where the backup gets its name once it is whole (it has a temporary one,
// and is marked to vanish with its last handle, until then).
struct BackupState
{
    std::intptr_t hDir = 0;      // the output's directory, held by the caller's target
    std::intptr_t hOutput = 0;   // the output, held by the caller's target, for the backup's mark
    CString strLeaf;             // the name it gets there
};

// Nothing on Windows, whose file systems share no extents between files.
struct ContentStamp
{};

}   // namespace staging
