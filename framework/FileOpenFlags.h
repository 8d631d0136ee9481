// What every backend's CFile::Open reads from CFile's open flags, and how it reports a failure.
#pragma once
#include "CFile.h"

// The access nOpenFlags asks for, in the system's own values for reading (read), writing (write)
// and both (readWrite: not always the two or-ed, as open's O_RDONLY, O_WRONLY and O_RDWR show).
template <class Bits> Bits AfxAccessOf(UINT nOpenFlags, Bits read, Bits write, Bits readWrite)
{
    switch (nOpenFlags & 3) {
    case CFile::modeWrite: return write;
    case CFile::modeReadWrite: return readWrite;
    default: return read;
    }
}

// What other handles may do while this one is open, in the system's own bits for their reading
// (read) and writing (write).
template <class Bits> Bits AfxShareOf(UINT nOpenFlags, Bits read, Bits write)
{
    switch (nOpenFlags & 0x70) {
    case CFile::shareDenyWrite: return read;
    case CFile::shareDenyRead: return write;
    case CFile::shareDenyNone: return read | write;
    default: return 0;
    }
}

// Tells pError, when given, that opening pszFileName failed with the system error lOsError;
// returns FALSE, for Open to return.
BOOL AfxOpenFailed(CFileException* pError, long lOsError, const char* pszFileName);
