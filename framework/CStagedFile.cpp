// CStagedFile: when to stage, when to fall back to a plain open, the order of the checks, cleanup.
#include "CStagedFile.h"
#include "AfxReport.h"
#include <memory>

namespace {

constexpr UINT kCopySize = 1024 * 1024;
// Without modeNoTruncate this open empties an existing file at once, so it is used only where
// losing the old content is acceptable.
constexpr UINT kPlainOpen = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite;

} // namespace

CStagedFile::~CStagedFile()
{
    Abort();
}

void CStagedFile::Report(const char* pszWhat, int nOsError) const
{
    AfxReportFailure(pszWhat, m_strName, nOsError);
}

BOOL CStagedFile::OpenDirect(UINT nOpenFlags)
{
    CFileException error;
    if (m_file.Open(m_strName, nOpenFlags, &error))
        return TRUE;
    Report("cannot open output", static_cast<int>(error.m_lOsError));
    return FALSE;
}

BOOL CStagedFile::Open(const char* lpszFileName, const char* lpszSource)
{
    // Drops whatever an earlier Open left behind, so the object can be opened again.
    Abort();
    m_strName = lpszFileName;
    m_target = staging::Target();
    m_bStaged = FALSE;
    m_bInPlace = FALSE;

    if (const int err = staging::Resolve(lpszFileName, m_target)) {
        Report("cannot open output", err);
        return FALSE;
    }
    switch (m_target.kind) {
    case staging::Kind::folder:
        Report("output is a folder", 0);
        return FALSE;
    case staging::Kind::device:
        // A device or pipe gets no temporary file: m_bStaged stays FALSE and Commit only closes
        // it.
        return OpenDirect(CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyWrite);
    case staging::Kind::regular:
        if (const int err = staging::CheckWritable(m_target)) {
            Report("cannot overwrite output", err);
            return FALSE;
        }
        // Compares the resolved path, so a link leading to the source counts as the source too; a
        // null lpszSource gives FALSE.
        m_bInPlace = lpszSource && AfxIsSameFile(m_target.strPath, lpszSource);
        break;
    case staging::Kind::missing:
        break;
    }

    const int err = staging::CreateTemp(m_target.strFolder, m_file, m_strTemp);
    if (err == 0) {
        m_bStaged = TRUE;
        return TRUE;
    }
    // Opening the output directly would truncate the source before it has been read, so this case
    // gives up.
    if (m_bInPlace) {
        Report("cannot create a temporary file beside output, left unchanged", err);
        return FALSE;
    }
    // No temporary file can be made here, but the output itself may still be writable.
    if (!OpenDirect(kPlainOpen))
        return FALSE;
    // Only a warning here: the open succeeded and writing goes on, though a later failure can no
    // longer bring the old content back.
    Report("cannot create a temporary file beside output, writing it directly", err);
    return TRUE;
}

void CStagedFile::Write(const void* lpBuf, UINT nCount)
{
    m_file.Write(lpBuf, nCount);
}

CStagedFile::Error CStagedFile::Commit()
{
    if (m_bStaged)
        return CommitStaged();
    try {
        m_file.Close();
    } catch (const CFileException& e) {
        Report("cannot write output", static_cast<int>(e.m_lOsError));
        return errorWrite;
    }
    return errorNone;
}

CStagedFile::Error CStagedFile::CommitStaged()
{
    // Each step below runs only while err is 0, and pszWhat names the step that set it, for the
    // report in the in-place case.
    int err = staging::CopyAttributes(m_file, m_target);
    const char* pszWhat = "cannot give the temporary file the attributes of output";
    if (err == 0) {
        try {
            // The new content is on disk before it takes the old content's name.
            if (m_target.kind == staging::Kind::regular)
                m_file.Flush();
        } catch (const CFileException& e) {
            Report("cannot write output", static_cast<int>(e.m_lOsError));
            Abort();
            return errorWrite;
        }
        // Must come before Close, because Replace moves the file by its name.
        err = staging::Keep(m_file, m_target.strFolder, m_strTemp);
        pszWhat = "cannot name the temporary file beside output";
    }
    if (err == 0) {
        try {
            m_file.Close();
        } catch (const CFileException& e) {
            Report("cannot write output", static_cast<int>(e.m_lOsError));
            Abort();
            return errorWrite;
        }
        err = staging::Replace(m_strTemp, m_target);
        pszWhat = "cannot replace output";
    }
    if (err == 0) {
        // The temporary file is now the output, so both are cleared to keep a later Abort or the
        // destructor from discarding it.
        m_strTemp = CString();
        m_bStaged = FALSE;
        staging::SyncFolder(m_target.strFolder);
        return errorNone;
    }
    // CopyIntoOutput would truncate the very file that was read, so the in-place output is left as
    // it is.
    if (m_bInPlace) {
        Report(pszWhat, err);
        Abort();
        return errorOpen;
    }
    return CopyIntoOutput();
}

CStagedFile::Error CStagedFile::CopyIntoOutput()
{
    CFile reopened;
    // The file is still open when CopyAttributes or Keep failed, and is rewound; after a failed
    // Replace it is already closed and is reopened by name.
    CFile* pSource = &m_file;
    CFileException error;
    try {
        if (m_file.IsOpen())
            m_file.SeekToBegin();
        else if (reopened.Open(m_strTemp, CFile::modeRead | CFile::shareDenyNone, &error))
            pSource = &reopened;
        else
            throw error;
    } catch (const CFileException& e) {
        Report("cannot read the temporary file of output", static_cast<int>(e.m_lOsError));
        Abort();
        return errorOpen;
    }
    CFile output;
    // The old content is lost from here on, which is why the temporary file is made readable
    // first.
    if (!output.Open(m_strName, kPlainOpen, &error)) {
        Report("cannot replace output", static_cast<int>(error.m_lOsError));
        reopened.Abort();
        Abort();
        return errorOpen;
    }
    Error result = errorNone;
    try {
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCopySize]);
        // Read returns 0 at the end: 2.5 MiB is copied as 1, 1 and 0.5 MiB.
        while (const UINT n = pSource->Read(buffer.get(), kCopySize))
            output.Write(buffer.get(), n);
        output.Close();
    } catch (const CFileException& e) {
        Report("cannot write output", static_cast<int>(e.m_lOsError));
        output.Abort();
        result = errorWrite;
    }
    // Closes the second handle before Abort removes the temporary file, which happens after
    // success as well.
    reopened.Abort();
    Abort();
    return result;
}

void CStagedFile::Abort()
{
    // Clearing m_bStaged makes a repeated call skip Discard, as when the destructor follows a
    // failed Commit.
    if (m_bStaged) {
        staging::Discard(m_file, m_strTemp);
        m_bStaged = FALSE;
    }
    m_file.Abort();
}
