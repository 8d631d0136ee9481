// CFile: an unbuffered file on a system handle, with Windows' open flags and sharing rules.
#pragma once
#include "CFileException.h"
#include <cstdint>

class CFile
{
public:
    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
    };
    enum SeekPosition {
        begin = 0,
        current = 1,
        end = 2
    };
    static const std::intptr_t hFileNull = -1;

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // Opens the existing file lpszFileName; FALSE on failure (the cause goes to pError when
    // given), never throws. A directory is never opened as a file. Where the system has share
    // modes (Windows), opening fails while another handle's share mode forbids the access asked
    // for, or this open's share mode forbids an open handle's access.
    virtual BOOL Open(const char* lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Reads up to nCount bytes; returns how many were read, 0 at the end. Throws on failure.
    UINT Read(void* lpBuf, UINT nCount);
    // Writes all nCount bytes or throws CFileException.
    void Write(const void* lpBuf, UINT nCount);
    // Reads up to nCount bytes from position nAt without moving the file position; returns how
    // many were read, 0 at the end. Throws on failure.
    UINT ReadAt(void* lpBuf, UINT nCount, ULONGLONG nAt) const;
    // Moves the file position back to the first byte; throws on failure.
    void SeekToBegin();
    // Moves the file position lOff bytes from nFrom (begin, current, end) and returns the new
    // position; throws on failure.
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    // The next run of data at or after nFrom, [nStart, nEnd), skipping the holes of a sparse
    // file; nStart == nEnd == the file's length when only a hole follows. FALSE where the system
    // tells nothing about holes (a pipe, a file system without them): read on as usual, from
    // where the file position was. Throws where that position cannot be kept.
    BOOL GetDataExtent(ULONGLONG nFrom, ULONGLONG& nStart, ULONGLONG& nEnd) const;
    // Cuts the file to (or extends it with zeros to) dwNewLen bytes; throws on failure.
    void SetLength(ULONGLONG dwNewLen);
    // Forces written bytes to the storage device; throws on failure.
    void Flush();
    // Closes the file; throws CFileException when the system reports a failure.
    void Close();
    // Closes the file ignoring any failure.
    void Abort();

    // Takes over an open system handle (a descriptor on POSIX), which Close will close.
    void Attach(std::intptr_t hFile, const CString& strFileName);
    // Gives up the handle without closing it; the caller closes it.
    std::intptr_t Detach()
    {
        const std::intptr_t h = m_hFile;
        m_hFile = hFileNull;
        return h;
    }

    BOOL IsOpen() const { return m_hFile != hFileNull; }
    const CString& GetFilePath() const { return m_strFileName; }

    std::intptr_t m_hFile = hFileNull;   // the system's handle (a descriptor on POSIX)

protected:
    CString m_strFileName;
};

// Where file stands, as Seek tells it without moving it; 0 where it cannot say (a pipe). A file
// opened by the run stands at 0; a descriptor the caller had read from stands past it.
ULONGLONG AfxStartOf(const CFile& file);
