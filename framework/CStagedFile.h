// CStagedFile: an output file that changes only when it is complete.
#pragma once
#include "CFile.h"
#include "StagingSystem.h"

// The content goes to a temporary file in the output's folder, readable by its owner only, and
// replaces the output only once it is complete and on disk; until then, and after any failure,
// the output stays as it was. The output keeps what it had besides its content (permissions, and
// where the system has them its access-control list and attributes); a link as output has the
// file it leads to replaced, and stays a link.
//
// The run refuses exactly what a plain create-or-truncate open of the output would refuse, never
// more: where no temporary file can be made, or the finished one cannot take the output's name,
// but that open would work, the output is written through that open instead (unless it is the
// file being read, which is then left untouched). A device or a pipe is written directly, since
// nothing there can be lost.
class CStagedFile
{
public:
    enum Error { errorNone, errorOpen, errorWrite };

    CStagedFile() = default;
    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~CStagedFile();

    // Prepares to write lpszFileName; FALSE when it cannot be written (a folder, a missing folder,
    // a read-only file, a link loop, a file held by this process). lpszSource names the file the
    // content is read from, so that the output being that same file is never truncated.
    BOOL Open(const char* lpszFileName, const char* lpszSource = nullptr);
    // Writes all nCount bytes or throws CFileException.
    void Write(const void* lpBuf, UINT nCount);
    // Completes the file under the output's name. errorWrite when the content could not be made
    // complete and durable, errorOpen when the output's name cannot take it.
    Error Commit();
    // Drops everything written to a temporary file.
    void Abort();

private:
    BOOL OpenDirect(UINT nOpenFlags);
    Error CommitStaged();
    // Writes the finished temporary file's content through a plain open of the output.
    Error CopyIntoOutput();
    void Report(const char* pszWhat, int nOsError) const;

    CFile m_file;
    CString m_strName;            // the output's name as given
    staging::Target m_target;
    CString m_strTemp;            // the temporary file's name, once it has one
    BOOL m_bStaged = FALSE;       // writing to a temporary file, not to the output itself
    BOOL m_bInPlace = FALSE;      // the output is the file being read
};
