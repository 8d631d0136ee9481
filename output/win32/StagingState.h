// What the Win32 backend remembers about a temporary file and a backup, held by their caller
// between the staging calls that make, keep and end them.
#pragma once
#include "afxplatform.h"

namespace staging {

// Set by CreateTemp: how far the temporary file could be made like the output from its creation.
struct TempState
{
    int nSecurityError = 0;   // the output's security descriptor could not be read: not to replace it
    BOOL bFaithful = TRUE;    // it has the output's owner, compression and encryption
};

// A backup is reached through its handle alone.
struct BackupState
{
};

} // namespace staging
