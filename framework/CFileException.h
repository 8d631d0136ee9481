// CFileException: raised by CFile when a read, write, length query or close fails.
#pragma once
#include "CString.h"

class CFileException
{
public:
    enum Cause { none, genericException, fileNotFound, badPath, tooManyOpenFiles,
                 accessDenied, invalidFile, removeCurrentDir, directoryFull, badSeek,
                 hardIO, sharingViolation, lockViolation, diskFull, endOfFile };

    CFileException(int cause = none, long lOsError = -1, const CString& strFileName = CString())
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(strFileName) {}

    // Throws a CFileException for the system error lOsError on file strFileName.
    [[noreturn]] static void ThrowOsError(long lOsError, const CString& strFileName);
    // Maps a system error number to a Cause.
    static int OsErrorToCause(long lOsError);

    int m_cause;
    long m_lOsError;
    CString m_strFileName;
};
