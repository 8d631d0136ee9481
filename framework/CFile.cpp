// CFile and CFileException: the members that read the same on every system.
#include "CFile.h"
#include "FileOpenFlags.h"

CFile::~CFile()
{
    if (IsOpen())
        Abort();
}

void CFile::Attach(std::intptr_t hFile, const CString& strFileName)
{
    Abort();
    m_hFile = hFile;
    m_strFileName = strFileName;
}

void CFileException::ThrowOsError(long lOsError, const CString& strFileName)
{
    throw CFileException(lOsError, strFileName);
}

BOOL AfxOpenFailed(CFileException* pError, long lOsError, const char* pszFileName)
{
    if (pError) {
        pError->m_lOsError = lOsError;
        pError->m_strFileName = pszFileName;
    }
    return FALSE;
}

ULONGLONG AfxStartOf(const CFile& file)
{
    try {
        // Seek moves nothing here: it only asks.
        return const_cast<CFile&>(file).Seek(0, CFile::current);
    } catch (const CFileException&) {
        return 0;
    }
}
