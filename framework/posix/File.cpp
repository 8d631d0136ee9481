// CFile for the POSIX backend: file descriptors. POSIX has no share modes, so the share flags ask for nothing.
#include "CFile.h"
#include "FileOpenFlags.h"
#include "PathWalk.h"
#include "SysCalls.h"
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using posix::g_sys;

namespace {

// A descriptor the process holds, for access: itself, duplicated so that it is used from where it
// stands; where it is not open for that access, the file it leads to, opened anew.
int OpenDescriptor(int descriptor, int oflags)
{
    const int held = g_sys.fcntl(descriptor, F_GETFL, 0);
    if (held < 0)
        return -1;
    const int wanted = oflags & O_ACCMODE;
    if ((held & O_ACCMODE) == O_RDWR || (held & O_ACCMODE) == wanted)
        return g_sys.fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    return g_sys.open(posix::ProcSelfFd(descriptor).c_str(), oflags | O_NOCTTY, 0);
}

void CloseWalked(posix::Walked& walked)
{
    if (walked.dirFd >= 0)
        g_sys.close(walked.dirFd);
    if (walked.node >= 0)
        g_sys.close(walked.node);
}

}   // namespace

BOOL CFile::Open(const char* lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (IsOpen())
        return AfxOpenFailed(pError, EBUSY, lpszFileName);
    const int oflags = O_CLOEXEC | O_LARGEFILE | AfxAccessOf(nOpenFlags, O_RDONLY, O_WRONLY, O_RDWR);

    // Looked up as every name the run opens: symlinks checked at every step, a descriptor's name
    // taken as that descriptor.
    posix::Walked walked;
    if (const int err = posix::WalkName(lpszFileName, walked))
        return AfxOpenFailed(pError, err, lpszFileName);
    int fd = -1;
    if (walked.descriptor >= 0) {
        fd = OpenDescriptor(walked.descriptor, oflags);
    } else if (walked.node < 0) {
        errno = ENOENT;
    } else if (walked.leaf.empty() || S_ISDIR(walked.st.st_mode)) {
        errno = EISDIR;
    } else {
        fd = posix::OpenFound(walked.dirFd, walked.leaf.c_str(), walked.node, oflags);
    }
    const int openError = errno;
    CloseWalked(walked);
    if (fd < 0)
        return AfxOpenFailed(pError, openError, lpszFileName);
    struct stat st;
    const bool statFailed = g_sys.fstat(fd, &st) != 0;
    if (statFailed || S_ISDIR(st.st_mode)) {
        const int err = statFailed ? errno : EISDIR;
        g_sys.close(fd);
        return AfxOpenFailed(pError, err, lpszFileName);
    }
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
                                  nFrom == begin         ? SEEK_SET
                                      : nFrom == current ? SEEK_CUR
                                                         : SEEK_END);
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
    // Blocks enough for every byte: taken as all data, without asking where the data lies (which
    // walks the whole file on some file systems). A file with holes and blocks allocated past its
    // end is then read whole, its holes as the zeros they read as.
    if (static_cast<unsigned long long>(st.st_blocks) * 512 >= static_cast<unsigned long long>(st.st_size)) {
        const ULONGLONG nSize = static_cast<ULONGLONG>(st.st_size);
        nStart = nFrom < nSize ? nFrom : nSize;
        nEnd = nSize;
        return TRUE;
    }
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
    if (g_sys.close(fd) != 0 && errno != EINTR)
        CFileException::ThrowOsError(errno, m_strFileName);
}

void CFile::Abort()
{
    if (!IsOpen())
        return;
    const int fd = static_cast<int>(m_hFile);
    m_hFile = hFileNull;
    g_sys.close(fd);
}
