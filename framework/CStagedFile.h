// CStagedFile: an output file written so that a failed run leaves it as it was wherever it can.
#pragma once
#include "AfxReport.h"
#include "CFile.h"
#include "StagingSystem.h"
#include <memory>

// The output's name is looked up once (Resolve); from then on the run works only through what
// that found, so a name swapped for a link or another file in the meantime is never written.
// The content goes to a temporary file in the output's folder and replaces the output only once
// it is complete and on disk; until then, and after any failure, the output stays as it was. A
// replaced output keeps its owner, group, permissions, access-control list, attributes and inode
// flags, and never becomes more open than it was; a new one gets what a plain create would give
// it. A link as output has the file it leads to replaced, and stays a link.
//
// The run refuses what a plain create-or-truncate open of the output would refuse, and an
// existing output it could not write without risking its content. Where the staged file cannot
// keep what a plain write keeps (the name cannot take another file, the owner or an inode flag
// cannot be kept), the content is written into the very file that was looked up instead, once it
// is complete, with the old content first in a named, synced backup that outlives the process
// and puts it back should the write fail; where no backup can be made, nothing is written. Where
// the output's folder takes no temporary file, an existing output's content is staged where its
// backup then goes, and written into it the same way; where no temporary file can be made at
// all, only a new output is written as it is produced, as a plain write would, and an existing
// one is refused, as is any existing output in an append-only folder. A device, a pipe or a
// descriptor the process holds is written directly, since nothing there can be lost.
class CStagedFile
{
public:
    enum Error { errorNone, errorOpen, errorWrite };

    CStagedFile() = default;
    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~CStagedFile();

    // Looks lpszFileName up and holds what it leads to; nothing is created or changed. A failure
    // is reported by Open.
    void Resolve(const char* lpszFileName);
    // What Resolve found.
    const staging::Target& GetTarget() const { return m_target; }
    // TRUE once Open found that the output is the file being read.
    BOOL IsInPlace() const { return m_bInPlace; }
    // Prepares to write the resolved output; FALSE when it cannot be written (a folder, a missing
    // folder, a read-only file, a link loop or a planted link). pSource is the file the content is
    // read from, so that the output being that same file is never truncated.
    BOOL Open(const CFile* pSource);
    // Starts the temporary file as source itself, sharing its extents where the file system can
    // (a reflink): from then on the content written is compared with source at the same
    // position and written only where it differs, until the first difference where bOffsetsStay
    // is FALSE (the content's length changes there, so nothing after lines up). Does nothing
    // where extents cannot be shared.
    void ShareFrom(const CFile& source, BOOL bOffsetsStay);
    // nCount bytes follow that are the source's own at the same offsets, with nothing before them
    // changed. TRUE where they need not be written: the output is the source itself and nothing
    // has changed yet, so nothing is written until the first change (Change, Write), and none at
    // all where none comes (IsUntouched). FALSE otherwise: the caller writes them.
    BOOL PassUnchanged(ULONGLONG nCount);
    // The content differs from the source from here on: what was passed unchanged is written
    // first. Throws CFileException.
    void Change();
    // TRUE while the output is the source itself and nothing in it has changed: it is left alone.
    BOOL IsUntouched() const { return m_bUntouched; }
    // Writes all nCount bytes or throws CFileException.
    void Write(const void* lpBuf, UINT nCount);
    // Moves past nCount zero bytes, leaving a hole, where the output is a file that can have
    // them; FALSE where it keeps no holes (a device, a pipe, a file the system cannot make
    // sparse), and the zeros are then the caller's to write. Throws CFileException.
    BOOL SkipHole(ULONGLONG nCount);
    // Completes the file under the output's name. errorWrite when the content could not be made
    // complete and durable, errorOpen when the output's name cannot take it.
    Error Commit();
    // Drops everything written to a temporary file.
    void Abort();

private:
    // Open's steps: a device or a descriptor opened to be written where it stands; an existing
    // file opened and checked before anything is staged for it; the temporary file made, or
    // what is done where none can be.
    BOOL OpenWhereItStands();
    BOOL OpenExistingOutput();
    BOOL Stage(const CFile* pSource);
    BOOL OpenDirect();
    Error CommitDirect();
    // Gives the file written the length its holes at the end make.
    void SetLengthAfterHole();
    // Write, for a temporary file that shares the source's extents.
    void WriteShared(const unsigned char* p, UINT nCount);
    // Writes the source's first nCount bytes, its holes kept as holes.
    void CopySource(ULONGLONG nCount);
    // Seeks past the bytes found equal so far.
    void SkipEqual();
    // Stops comparing: the temporary file holds just what was written so far.
    void StopSharing();
    Error CommitStaged();
    // Writes the finished temporary file's content into the output file itself, its old content
    // kept in a named backup until the write is done and put back should it fail.
    Error WriteThrough(AfxWhat nWhy, int nOsError);
    // Creates the backup and fills it with the output's content; 0 or the system's error code.
    int MakeBackup(CFile& backup, CString& strBackup);
    // Puts the old content back into the output from backup, on disk and checked; FALSE, said,
    // where it could not.
    BOOL Restore(CFile& backup);
    // Reports nWhat about the output, as AfxReportFailure.
    void Report(AfxWhat nWhat, int nOsError, AfxOutcome nOutcome = afxOutcomeNone) const;
    // Reports that the output could not be opened: why, where the system's rule for shared
    // folders refused it; else nWhat, as Report.
    void ReportOpenFailed(AfxWhat nWhat, int nOsError, AfxOutcome nOutcome) const;

    CFile m_file;                 // the temporary file
    CFile* m_pWriting = nullptr;  // where Write goes: the temporary file or the output itself
    CString m_strName;            // the output's name as given
    int m_nResolveError = 0;
    staging::Target m_target;
    CString m_strTemp;            // the temporary file's name, once it has one
    BOOL m_bStaged = FALSE;       // writing to a temporary file, not to the output itself
    BOOL m_bInPlace = FALSE;      // the output is the file being read
    int m_nFlagsError = 0;        // the temporary file could not take the output's inode flags
    int m_nStagedElsewhere = 0;   // why the temporary file is not beside the output; 0 where it is
    BOOL m_bEndsInHole = FALSE;   // the last thing written was a hole: the length is set at the end
    // In place, until the first change: the source, and how many of its bytes were passed unwritten.
    const CFile* m_pSource = nullptr;
    BOOL m_bUntouched = FALSE;
    ULONGLONG m_nUntouched = 0;
    enum class Holes { unasked, kept, refused } m_holes = Holes::unasked;
    // While the temporary file shares source's extents: what it is compared with.
    const CFile* m_pShared = nullptr;
    BOOL m_bOffsetsStay = FALSE;
    ULONGLONG m_nPos = 0;              // the position Write has reached
    ULONGLONG m_nSkipped = 0;          // bytes found equal, not yet sought past
    std::unique_ptr<unsigned char[]> m_compare;   // the source's bytes from m_nCompareAt
    ULONGLONG m_nCompareAt = 0;
    ULONGLONG m_nCompareLen = 0;
};
