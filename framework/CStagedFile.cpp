// CStagedFile: the parts that read the same on every system.
#include "CStagedFile.h"

CStagedFile::~CStagedFile()
{
    Abort();
}

void CStagedFile::Write(const void* lpBuf, UINT nCount)
{
    m_file.Write(lpBuf, nCount);
}

CStagedFile::Error CStagedFile::Commit()
{
    if (!m_strTemp.IsEmpty())
        return CommitStaged();
    // A device or a pipe, written directly: closing it is all that is left.
    try {
        m_file.Close();
    } catch (const CFileException&) {
        return errorWrite;
    }
    return errorNone;
}
