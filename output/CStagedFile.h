// CStagedFile: an output file written so that a failed run leaves it as it was wherever it can.
#pragma once
#include "Output.h"
#include "OutputReport.h"
#include "CFile.h"
#include "StagingSystem.h"
#include "WriteBehind.h"
#include <memory>

// The output's name is looked up once, by the constructor; from then on the run works only through what
// that found, so a name swapped for a symlink or another file in the meantime is never written.
// The content goes to a temporary file in the output's directory and replaces the output only once
// it is complete and on disk; until then, and after any failure, the output stays as it was. A
// replaced output keeps its owner, group, permissions, access-control list, attributes and inode
// flags, and never becomes more open than it was; a new one gets what a plain create would give
// it. A symlink as output has the file it leads to replaced, and stays a symlink.
//
// The run refuses what a plain create-or-truncate open of the output would refuse, and an
// existing output it could not write without risking its content. Where the staged file cannot
// keep what a plain write keeps (the name cannot take another file, the owner or an inode flag
// cannot be kept), the content is written into the very file that was looked up instead, once it
// is complete, with the old content first in a named, synced backup that outlives the process
// and puts it back should the write fail; where no backup can be made, nothing is written. Where
// the output's directory takes no temporary file, an existing output's content is staged where its
// backup then goes, and written into it the same way; where no temporary file can be made at
// all, only a new output is written as it is produced, as a plain write would, and an existing
// one is refused, as is any existing output in an append-only directory. A device, a pipe or a
// descriptor the process holds is written directly, since nothing there can be lost.
class CStagedFile
{
public:
    using Error = COutput::Error;
    using CNotStaged = COutput::CNotStaged;

    // Looks lpszFileName up and holds what it leads to; nothing is created or changed. A failure
    // is reported by Open. Everything said about the output goes to report. One object serves one
    // run: its state starts as declared, here.
    CStagedFile(const char* lpszFileName, COutputReport& report);
    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~CStagedFile();

    // What the output's name leads to.
    const staging::Target& GetTarget() const { return m_target; }
    // TRUE once Open found that the output is the file being read.
    BOOL IsInPlace() const { return m_mode.bInPlace; }
    // Prepares to write the resolved output; FALSE when it cannot be written (a directory, a
    // missing directory, a read-only file, a symlink loop or a planted symlink). pSource is the
    // file the content is read from, so that the output being that same file is never truncated.
    BOOL Open(const CFile* pSource);
    // Starts the temporary file as a clone of source's whole content, sharing its extents, where
    // the file system can (a reflink): from then on what is passed unchanged is sought past, not
    // written, while the content keeps source's offsets (always where bOffsetsStay, up to the
    // first change otherwise). Does nothing where extents cannot be shared; call it only where
    // the content starts at source's first byte, before it is read. In place, the clone is taken
    // at the first change, and only where nothing wrote the source since this call.
    void ShareFrom(const CFile& source, BOOL bOffsetsStay);
    // The clone ShareFrom made, while it still holds the source's content beyond what was
    // written: read the input from it, so that what is passed unwritten is exactly what was
    // read. Null where there is none, or no longer.
    const CFile* GetSharedSource() const { return m_mode.bShared ? &m_file : nullptr; }
    // nCount bytes follow that are the source's own at the same offsets. TRUE where they need
    // not be written: the temporary file is a clone of the source that keeps its offsets, or the
    // output is the source itself and nothing has changed yet (nothing is then written until the
    // first change, and none at all where none comes: IsUntouched). FALSE otherwise: the caller
    // writes them.
    BOOL PassUnchanged(ULONGLONG nCount);
    // The content may differ from the source from here on: what was passed unchanged is put in
    // place first (copied from the source where the temporary file is no clone of it). Throws
    // CFileException.
    void Change();
    // TRUE while the output is the source itself and nothing in it has changed: it is left alone.
    BOOL IsUntouched() const { return m_mode.bUntouched; }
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
    // Makes the temporary file beside the output, ready for the output's inode flags; 0 or the error.
    int CreateStaged();
    // In place, at the first change: makes the temporary file, a clone of the source where
    // ShareFrom asked for one. Where none can be made, or the source was written since ShareFrom
    // (what was read is then not what the clone holds), says why and throws CNotStaged.
    void StageInPlace();
    // Says why, with the reason in m_mode.nInPlaceError, and throws CNotStaged.
    void RefuseInPlace();
    BOOL OpenDirect();
    Error CommitDirect();
    // Gives the file written the length its holes at the end make.
    void SetLengthAfterHole();
    // Writes the source's first nCount bytes, its holes kept as holes.
    void CopySource(ULONGLONG nCount);
    // Stops skipping: the clone is cut to what the content holds so far, and written from there.
    void StopSharing();
    Error CommitStaged();
    // Gives the complete, synced temporary file the output's name.
    Error NameStaged();
    // Refuses a new output's name that another file took during the run: it is left alone.
    Error RefuseNewcomer(int nOsError);
    // Syncs the output's directory once the new content has its name.
    Error SyncDirectory() const;
    // Writes the finished temporary file's content into the output file itself, its old content
    // kept in a named backup until the write is done and put back should it fail.
    Error BackupCopyWrite(AfxWhat nWhy, int nOsError);
    // Writes the finished content into the output, its room taken first; where that fails after the
    // first byte, puts the old content back from backup (bRestored FALSE where it could not).
    Error WriteInto(CFile& backup, BOOL& bRestored);
    // Creates the backup and fills it with the output's content; 0 or the system's error code.
    int MakeBackup(CFile& backup, CString& strBackup, staging::BackupState& state);
    // Puts the old content back into the output from backup, on disk and checked, where the output
    // no longer holds it; FALSE, said, where it could not.
    BOOL Restore(CFile& backup);
    // Reports nWhat about the output, as COutputReport::ReportFailure; ReportBackup the same for
    // the output's backup pszBackup.
    void Report(AfxWhat nWhat, int nOsError, AfxOutcome nOutcome = afxOutcomeNone) const;
    void ReportBackup(AfxWhat nWhat, const char* pszBackup) const;
    // Reports that the output could not be opened: why, where the system's rule for shared
    // directories refused it; else nWhat, as Report.
    void ReportOpenFailed(AfxWhat nWhat, int nOsError, AfxOutcome nOutcome) const;

    // How the content is being written: one state, which starts as declared here with the object,
    // one per run, so that nothing carries over from an earlier output and nothing resets it.
    struct Mode
    {
        BOOL bStaged = FALSE;          // writing to a temporary file, not to the output itself
        int nStagedElsewhere = 0;      // why the temporary file is not beside the output; 0 where it is
        int nFlagsError = 0;           // the temporary file could not take the output's inode flags
        BOOL bInPlace = FALSE;         // the output is the file being read
        int nInPlaceError = 0;         // in place, why no temporary file could be made
        BOOL bUntouched = FALSE;       // in place, and nothing has changed yet: nothing is written
        BOOL bShared = FALSE;          // the temporary file is a clone of the source, sought past
                                       // what is passed unchanged
        BOOL bOffsetsStay = FALSE;     // the clone is kept past the first change
        BOOL bShareAtChange = FALSE;   // in place: the clone is taken at the first change
        enum class Holes {
            unasked,
            kept,
            refused
        } holes = Holes::unasked;
        BOOL bEndsInHole = FALSE;   // the last thing written was a hole: the length is set at the end
    } m_mode;

    COutputReport& m_report;
    CString m_strName;   // the output's name as given
    int m_nResolveError = 0;
    staging::Target m_target;
    CFile m_file;                     // the temporary file
    CString m_strTemp;                // the temporary file's name, once it has one
    staging::TempState m_tempState;   // what the system's part remembers about the temporary file
    CFile* m_pWriting = nullptr;      // where Write goes: the temporary file or the output itself
    CWriteBehind m_writeBehind;       // the file written's write-back, where it is a regular file
    // What has been passed unchanged and not written: where the temporary file is a clone of the
    // source that keeps its offsets (bShared), it holds those bytes already and is sought past
    // them; where the output is the source itself and nothing has changed (bUntouched), they are
    // copied from m_pSource at the first change.
    const CFile* m_pSource = nullptr;
    staging::ContentStamp m_stamp;   // the source as ShareFrom found it, for that clone
    ULONGLONG m_nPassed = 0;         // passed unchanged since the last write
    ULONGLONG m_nPos = 0;            // the content's length so far, holes and what was passed included
    // What Open found at the backup's name, and that name.
    staging::BackupFound m_backupFound = staging::BackupFound::none;
    CString m_strBackupFound;
};
