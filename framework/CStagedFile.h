// CStagedFile: a new file written beside its final name and moved there only once it is complete.
#pragma once
#include "CFile.h"

// Writing goes to a temporary file created exclusively in the target's folder and readable by
// its owner only. Commit() makes the content durable and moves it over the target name; until
// then, and after any failure, the target stays as it was. A target that is a device or a pipe
// is written directly, since nothing there can be lost. A symbolic link as target has the file
// it points to replaced, and the link stays; an existing target's permission bits are kept.
class CStagedFile
{
public:
    enum Error { errorNone, errorOpen, errorWrite };

    CStagedFile() = default;
    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~CStagedFile();

    // Prepares to write lpszFileName; FALSE when the target cannot be written (a folder,
    // a missing folder, no right to create the temporary file, a file held by this process).
    BOOL Open(const char* lpszFileName);
    // Writes all nCount bytes or throws CFileException.
    void Write(const void* lpBuf, UINT nCount);
    // Completes the file and moves it over the target. errorWrite when the content could not be
    // made complete and durable, errorOpen when the target name cannot be replaced; after a
    // failure the temporary file is gone and the target is untouched.
    Error Commit();
    // Drops everything written; the target stays as it was.
    void Abort();

    // The temporary file's name while one is in use (empty when writing directly).
    const CString& GetTempPath() const { return m_strTemp; }

private:
    // The system's part of Commit for a temporary file: durable content, then the move.
    Error CommitStaged();

    CFile m_file;
    CString m_strTarget;   // the name the content is committed to (a link resolved)
    CString m_strTemp;     // empty when the target is written directly
    BOOL m_bTargetExists = FALSE;
};
