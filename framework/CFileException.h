// CFileException: raised by CFile when the system refuses a read, write, seek, flush or close.
#pragma once
#include "CString.h"

class CFileException
{
public:
    CFileException(long lOsError = -1, const CString& strFileName = CString())
        : m_lOsError(lOsError), m_strFileName(strFileName)
    {
    }

    // Throws a CFileException for the system error lOsError on file strFileName.
    [[noreturn]] static void ThrowOsError(long lOsError, const CString& strFileName);

    long m_lOsError;   // the system's error code (errno, or GetLastError's)
    CString m_strFileName;
};
