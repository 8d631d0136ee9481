// CFile for the POSIX backend: file descriptors, with Windows' sharing rules among this process's files.
#include "CFile.h"
#include "FileOpenFlags.h"
#include "Report.h"
#include "ShareTable.h"
#include "SysCalls.h"
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using posix::g_sys;

BOOL CFile::Open(const char* lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (IsOpen())
        return AfxOpenFailed(pError, EBUSY, lpszFileName);
    const unsigned access = AfxAccessOf<unsigned>(nOpenFlags, posix::accessRead, posix::accessWrite);
    const unsigned share = AfxShareOf<unsigned>(nOpenFlags, posix::accessRead, posix::accessWrite);

    // Sharing is decided before anything is created or truncated, as on Windows.
    struct stat st;
    if (g_sys.stat(lpszFileName, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return AfxOpenFailed(pError, EISDIR, lpszFileName);
        if (S_ISREG(st.st_mode) && !posix::ShareAllows(st.st_dev, st.st_ino, access, share))
            return AfxOpenFailed(pError, EBUSY, lpszFileName);
    }

    int oflags = O_CLOEXEC | O_LARGEFILE;
    oflags |= access == posix::accessRead ? O_RDONLY : access == posix::accessWrite ? O_WRONLY : O_RDWR;
    if (nOpenFlags & modeCreate)
        oflags |= (nOpenFlags & modeNoTruncate) ? O_CREAT : (O_CREAT | O_TRUNC);
    int fd;
    do
        fd = g_sys.open(lpszFileName, oflags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return AfxOpenFailed(pError, errno, lpszFileName);
    const bool statFailed = g_sys.fstat(fd, &st) != 0;
    if (statFailed || S_ISDIR(st.st_mode)) {
        const int err = statFailed ? errno : EISDIR;
        g_sys.close(fd);
        return AfxOpenFailed(pError, err, lpszFileName);
    }
    if (S_ISREG(st.st_mode))
        posix::ShareAdd(fd, st.st_dev, st.st_ino, access, share);
    m_hFile = fd;
    m_strFileName = lpszFileName;
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    for (;;) {
        const ssize_t n = g_sys.read(static_cast<int>(m_hFile), lpBuf, nCount);
        if (n >= 0) {
            posix::ProgressRead(static_cast<int>(m_hFile), static_cast<size_t>(n));
            return static_cast<UINT>(n);
        }
        if (errno != EINTR)
            CFileException::ThrowOsError(errno, m_strFileName);
    }
}

UINT CFile::ReadAt(void* lpBuf, UINT nCount, ULONGLONG nAt) const
{
    for (;;) {
        const ssize_t n = g_sys.pread(static_cast<int>(m_hFile), lpBuf, nCount, static_cast<off_t>(nAt));
        if (n >= 0)
            return static_cast<UINT>(n);
        if (errno != EINTR)
            CFileException::ThrowOsError(errno, m_strFileName);
    }
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    const char* p = static_cast<const char*>(lpBuf);
    while (nCount > 0) {
        const ssize_t n = g_sys.write(static_cast<int>(m_hFile), p, nCount);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            CFileException::ThrowOsError(n < 0 ? errno : ENOSPC, m_strFileName);
        p += n;
        nCount -= static_cast<UINT>(n);
    }
}

void CFile::SeekToBegin()
{
    if (g_sys.lseek(static_cast<int>(m_hFile), 0, SEEK_SET) != 0)
        CFileException::ThrowOsError(errno, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    const off_t pos = g_sys.lseek(static_cast<int>(m_hFile), static_cast<off_t>(lOff),
                                  nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END);
    if (pos < 0)
        CFileException::ThrowOsError(errno, m_strFileName);
    return static_cast<ULONGLONG>(pos);
}

BOOL CFile::GetDataExtent(ULONGLONG nFrom, ULONGLONG& nStart, ULONGLONG& nEnd) const
{
    const int fd = static_cast<int>(m_hFile);
    struct stat st;
    if (g_sys.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return FALSE;
    // Looking for data and holes moves the file position: it is put back.
    const off_t pos = g_sys.lseek(fd, 0, SEEK_CUR);
    if (pos < 0)
        return FALSE;
    const off_t start = g_sys.lseek(fd, static_cast<off_t>(nFrom), SEEK_DATA);
    const bool noMoreData = start < 0 && errno == ENXIO;
    const off_t end = start < 0 ? -1 : g_sys.lseek(fd, start, SEEK_HOLE);
    if (g_sys.lseek(fd, pos, SEEK_SET) != pos)
        CFileException::ThrowOsError(errno, m_strFileName);
    if (end < 0 && !noMoreData)
        return FALSE;
    nStart = noMoreData ? static_cast<ULONGLONG>(st.st_size) : static_cast<ULONGLONG>(start);
    nEnd = noMoreData ? nStart : static_cast<ULONGLONG>(end);
    return TRUE;
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    if (g_sys.ftruncate(static_cast<int>(m_hFile), static_cast<off_t>(dwNewLen)) != 0)
        CFileException::ThrowOsError(errno, m_strFileName);
}

void CFile::Flush()
{
    if (g_sys.fsync(static_cast<int>(m_hFile)) != 0 && errno != EINVAL && errno != EROFS)
        CFileException::ThrowOsError(errno, m_strFileName);
}

void CFile::Close()
{
    const int fd = static_cast<int>(m_hFile);
    m_hFile = hFileNull;
    posix::ProgressEnd(fd);
    posix::ShareRelease(fd);
    if (g_sys.close(fd) != 0 && errno != EINTR)
        CFileException::ThrowOsError(errno, m_strFileName);
}

void CFile::Abort()
{
    if (!IsOpen())
        return;
    const int fd = static_cast<int>(m_hFile);
    m_hFile = hFileNull;
    posix::ProgressEnd(fd);
    posix::ShareRelease(fd);
    g_sys.close(fd);
}
