// CFile for the Win32 backend: CreateFile handles with the system's own share modes.
#include "CFile.h"
#include "FileOpenFlags.h"
#include "SysCalls.h"
#include "WideText.h"
#include <winioctl.h>
#include <algorithm>

using win32::g_sys;
using win32::H;

// Opens an existing file only (OPEN_EXISTING), reporting failure through pError and the return
// value, whereas the other methods throw. The object changes only once a handle is in hand, so a
// failed Open leaves it closed with its old name.
BOOL CFile::Open(const char* lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (IsOpen())
        return AfxOpenFailed(pError, ERROR_BUSY, lpszFileName);
    // Child processes inherit the handle unless modeNoInherit is given.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, (nOpenFlags & modeNoInherit) ? FALSE : TRUE};
    // The name as typed, in UTF-16, made absolute (and given its long form's prefix where it needs it).
    const std::wstring name = win32::FileSystemName(lpszFileName);
    if (name.empty())
        return AfxOpenFailed(pError, static_cast<long>(::GetLastError()), lpszFileName);
    const HANDLE h = g_sys.CreateFileW(
        name.c_str(), AfxAccessOf<DWORD>(nOpenFlags, GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE),
        AfxShareOf<DWORD>(nOpenFlags, FILE_SHARE_READ, FILE_SHARE_WRITE), &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
        nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return AfxOpenFailed(pError, static_cast<long>(g_sys.GetLastError()), lpszFileName);
    m_hFile = reinterpret_cast<std::intptr_t>(h);
    m_strFileName = lpszFileName;
    return TRUE;
}

// Returns the bytes read, which may be fewer than nCount; 0 for a non-zero request means the end.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    DWORD nRead = 0;
    if (!g_sys.ReadFile(H(m_hFile), lpBuf, nCount, &nRead, nullptr)) {
        const DWORD err = g_sys.GetLastError();
        // The writer closing its end of a pipe is the normal end of input, not an error.
        if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF)
            return 0;
        CFileException::ThrowOsError(static_cast<long>(err), m_strFileName);
    }
    return nRead;
}

UINT CFile::ReadAt(void* lpBuf, UINT nCount, ULONGLONG nAt) const
{
    // A positioned read moves a synchronous handle's position: it is put back.
    LARGE_INTEGER zero = {}, pos;
    if (!g_sys.SetFilePointerEx(H(m_hFile), zero, &pos, FILE_CURRENT))
        CFileException::ThrowOsError(static_cast<long>(g_sys.GetLastError()), m_strFileName);
    OVERLAPPED at = {};
    // The 64-bit offset travels as two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(nAt);
    at.OffsetHigh = static_cast<DWORD>(nAt >> 32);
    DWORD nRead = 0;
    const BOOL ok = g_sys.ReadFile(H(m_hFile), lpBuf, nCount, &nRead, &at);
    // Saved now, because the seek that restores the position may overwrite the last error.
    const DWORD err = ok ? 0 : g_sys.GetLastError();
    if (!g_sys.SetFilePointerEx(H(m_hFile), pos, nullptr, FILE_BEGIN))
        CFileException::ThrowOsError(static_cast<long>(g_sys.GetLastError()), m_strFileName);
    // A read starting at or past the end fails with ERROR_HANDLE_EOF; the caller gets 0 bytes
    // instead.
    if (!ok && err != ERROR_HANDLE_EOF)
        CFileException::ThrowOsError(static_cast<long>(err), m_strFileName);
    return nRead;
}

// Returns only when all nCount bytes are written, looping over partial writes; on a throw, part of
// the data may already be in the file.
void CFile::Write(const void* lpBuf, UINT nCount)
{
    const char* p = static_cast<const char*>(lpBuf);
    while (nCount > 0) {
        DWORD nWritten = 0;
        if (!g_sys.WriteFile(H(m_hFile), p, nCount, &nWritten, nullptr))
            CFileException::ThrowOsError(static_cast<long>(g_sys.GetLastError()), m_strFileName);
        // Success with no progress would loop forever, so it is thrown as a full disk.
        if (nWritten == 0)
            CFileException::ThrowOsError(ERROR_DISK_FULL, m_strFileName);
        p += nWritten;
        nCount -= nWritten;
    }
}

void CFile::SeekToBegin()
{
    LARGE_INTEGER zero = {};
    if (!g_sys.SetFilePointerEx(H(m_hFile), zero, nullptr, FILE_BEGIN))
        CFileException::ThrowOsError(static_cast<long>(g_sys.GetLastError()), m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LARGE_INTEGER move, pos;
    move.QuadPart = lOff;
    // Any nFrom other than begin or current counts from the end: lOff -10 on a 100-byte file gives
    // position 90.
    if (!g_sys.SetFilePointerEx(H(m_hFile), move, &pos,
                                nFrom == begin         ? FILE_BEGIN
                                    : nFrom == current ? FILE_CURRENT
                                                       : FILE_END))
        CFileException::ThrowOsError(static_cast<long>(g_sys.GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(pos.QuadPart);
}

// Finds the next stretch of data at or after nFrom, as the half-open range nStart to nEnd. Both
// equal to the file size means no data is left; FALSE means the layout is unknown and the outputs
// are not to be used.
BOOL CFile::GetDataExtent(ULONGLONG nFrom, ULONGLONG& nStart, ULONGLONG& nEnd) const
{
    const HANDLE h = H(m_hFile);
    LARGE_INTEGER size;
    if (g_sys.GetFileType(h) != FILE_TYPE_DISK || !g_sys.GetFileSizeEx(h, &size))
        return FALSE;
    const ULONGLONG nSize = static_cast<ULONGLONG>(size.QuadPart);
    if (nFrom >= nSize) {
        nStart = nEnd = nSize;
        return TRUE;
    }
    // The first range that may hold data; a file that is not sparse is one range, all data.
    FILE_ALLOCATED_RANGE_BUFFER ask, range;
    ask.FileOffset.QuadPart = static_cast<LONGLONG>(nFrom);
    ask.Length.QuadPart = static_cast<LONGLONG>(nSize - nFrom);
    DWORD n = 0;
    // The buffer has room for one range, so ERROR_MORE_DATA only says that further ranges follow;
    // the first is filled in.
    if (!g_sys.DeviceIoControl(h, FSCTL_QUERY_ALLOCATED_RANGES, &ask, sizeof ask, &range, sizeof range, &n, nullptr) &&
        g_sys.GetLastError() != ERROR_MORE_DATA)
        return FALSE;
    if (n < sizeof range) {
        nStart = nEnd = nSize;   // only a hole follows
        return TRUE;
    }
    const ULONGLONG nAt = static_cast<ULONGLONG>(range.FileOffset.QuadPart);
    // The range may begin before nFrom and end past the file, so it is clipped to both. With nFrom
    // 70000 and size 100000, a range at 65536 of length 65536 gives 70000 to 100000.
    nStart = std::max(nAt, nFrom);
    nEnd = std::min(nAt + static_cast<ULONGLONG>(range.Length.QuadPart), nSize);
    return nStart < nEnd;   // a range that holds nothing from nFrom tells nothing
}

// SetEndOfFile cuts or extends at the current position, so the seek must come first; the position
// stays at the new end.
void CFile::SetLength(ULONGLONG dwNewLen)
{
    LARGE_INTEGER pos;
    pos.QuadPart = static_cast<LONGLONG>(dwNewLen);
    if (!g_sys.SetFilePointerEx(H(m_hFile), pos, nullptr, FILE_BEGIN) || !g_sys.SetEndOfFile(H(m_hFile)))
        CFileException::ThrowOsError(static_cast<long>(g_sys.GetLastError()), m_strFileName);
}

void CFile::Flush()
{
    if (!g_sys.FlushFileBuffers(H(m_hFile))) {
        const DWORD err = g_sys.GetLastError();
        // Devices and pipes have nothing to flush.
        if (err != ERROR_INVALID_HANDLE && err != ERROR_INVALID_FUNCTION)
            CFileException::ThrowOsError(static_cast<long>(err), m_strFileName);
    }
}

void CFile::Close()
{
    const HANDLE h = H(m_hFile);
    // Cleared before the call, so that even when CloseHandle fails and this throws, the object
    // counts as closed and a following Abort does nothing.
    m_hFile = hFileNull;
    if (!g_sys.CloseHandle(h))
        CFileException::ThrowOsError(static_cast<long>(g_sys.GetLastError()), m_strFileName);
}

// Closes without throwing, ignoring any error, so it suits clean-up in a catch block; repeating it
// is harmless.
void CFile::Abort()
{
    if (!IsOpen())
        return;
    const HANDLE h = H(m_hFile);
    m_hFile = hFileNull;
    g_sys.CloseHandle(h);
}
