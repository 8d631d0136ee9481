// CStagedFile: when to stage, when to write the output itself, the order of the checks, cleanup.
#include "CStagedFile.h"
#include "OutputReport.h"
#include "PageBuffer.h"
#include "PathName.h"
#include "WriteBehind.h"
#include <algorithm>
#include <cstring>

using staging::Kind;

namespace {

constexpr UINT kCopySize = 1024 * 1024;

// Makes to's content from's whole content, both from their first byte: written over what to holds,
// which is cut at the end only where from is shorter, never before. Both are regular files.
void CopyContent(CFile& from, CFile& to)
{
    from.SeekToBegin();
    to.SeekToBegin();
    CPageBuffer buffer(kCopySize);
    CWriteBehind behind(&to);
    ULONGLONG nLength = 0;
    while (const UINT n = from.Read(buffer.get(), kCopySize)) {
        to.Write(buffer.get(), n);
        nLength += n;
        behind.Wrote(nLength);
    }
    if (to.Seek(0, CFile::end) > nLength)
        to.SetLength(nLength);
}

// Reads up to nCount bytes, fewer only at the end of the file.
UINT ReadFull(CFile& file, unsigned char* p, UINT nCount)
{
    UINT n = 0;
    while (n < nCount)
        if (const UINT got = file.Read(p + n, nCount - n))
            n += got;
        else
            break;
    return n;
}

// TRUE when both files hold the same bytes from their first one.
BOOL SameContent(CFile& first, CFile& second)
{
    first.SeekToBegin();
    second.SeekToBegin();
    CPageBuffer a(kCopySize), b(kCopySize);
    for (;;) {
        const UINT n = ReadFull(first, a.get(), kCopySize);
        if (ReadFull(second, b.get(), kCopySize) != n || std::memcmp(a.get(), b.get(), n) != 0)
            return FALSE;
        if (n < kCopySize)
            return TRUE;
    }
}

}   // namespace

CStagedFile::~CStagedFile()
{
    Abort();
}

void CStagedFile::Report(AfxWhat nWhat, int nOsError, AfxOutcome nOutcome) const
{
    m_report.ReportFailure(nWhat, m_strName, nOsError, nOutcome);
}

void CStagedFile::ReportBackup(AfxWhat nWhat, const char* pszBackup) const
{
    m_report.ReportBackup(nWhat, m_strName, pszBackup);
}

void CStagedFile::ReportOpenFailed(AfxWhat nWhat, int nOsError, AfxOutcome nOutcome) const
{
    if (m_target.bOthersFile)
        Report(afxOthersFile, 0, afxOthersOutputRefused);
    else
        Report(nWhat, nOsError, nOutcome);
}

CStagedFile::CStagedFile(const char* lpszFileName, COutputReport& report) : m_report(report), m_strName(lpszFileName)
{
    m_target.bThroughDangling = TRUE;   // created as a plain create would create it
    m_nResolveError = staging::Resolve(lpszFileName, m_target);
}

BOOL CStagedFile::Open(const CFile* pSource)
{
    if (m_nResolveError != 0) {
        if (m_target.bPlantedSymlink)
            Report(afxPlantedSymlink, 0, afxOutputSymlinkRefused);
        else
            Report(afxCannotOpenOutput, m_nResolveError, afxOutputUnchanged);
        return FALSE;
    }
    m_mode.bInPlace = m_target.kind != Kind::missing && pSource && staging::IsSameFile(m_target, *pSource);
    // The content would start where the input stands: what lies before that would be lost.
    if (m_mode.bInPlace && m_target.kind == Kind::regular && AfxStartOf(*pSource) != 0) {
        Report(afxCannotWriteOutput, 0, afxInputPastStart);
        return FALSE;
    }
    switch (m_target.kind) {
    case Kind::directory: Report(afxCannotWriteOutput, 0, afxOutputIsDirectory); return FALSE;
    case Kind::descriptor:
    case Kind::device: return OpenWhereItStands();
    case Kind::regular:
        if (!OpenExistingOutput())
            return FALSE;
        break;
    case Kind::missing: break;
    }
    return Stage(pSource);
}

BOOL CStagedFile::OpenWhereItStands()
{
    if (m_mode.bInPlace) {
        Report(afxCannotWriteOutput, 0, afxOutputIsInputDescriptor);
        return FALSE;
    }
    if (const int err = staging::OpenExisting(m_target)) {
        ReportOpenFailed(afxCannotOpenOutput, err, afxOutcomeNone);
        return FALSE;
    }
    m_pWriting = &m_target.node;
    return TRUE;
}

BOOL CStagedFile::OpenExistingOutput()
{
    if (const int err = staging::OpenExisting(m_target)) {
        ReportOpenFailed(afxCannotOverwriteOutput, err, afxOutputUnchanged);
        return FALSE;
    }
    switch (m_backupFound = staging::FindBackup(m_target, m_strBackupFound)) {
    case staging::BackupFound::none: break;
    case staging::BackupFound::unfinished:
        // An earlier run was stopped while it wrote into this output: it may be cut short.
        ReportBackup(afxBackupFound, m_strBackupFound);
        return FALSE;
    case staging::BackupFound::finished: ReportBackup(afxFinishedBackupFound, m_strBackupFound); break;
    case staging::BackupFound::unmarked: ReportBackup(afxEarlierBackupInTheWay, m_strBackupFound); break;
    case staging::BackupFound::inTheWay: ReportBackup(afxBackupInTheWay, m_strBackupFound); break;
    }
    if (staging::IsAppendOnlyDirectory(m_target)) {
        Report(afxCannotReplaceOutput, 0, afxAppendOnlyDirectory);
        return FALSE;
    }
    return TRUE;
}

int CStagedFile::CreateStaged()
{
    const int err = staging::CreateTemp(m_target, m_file, m_strTemp, m_tempState);
    if (err == 0) {
        m_mode.bStaged = TRUE;
        m_pWriting = &m_file;
        m_writeBehind.Follow(m_pWriting);
        m_mode.nFlagsError = m_target.kind == Kind::regular ? staging::CopyFlags(m_file, m_target) : 0;
    }
    return err;
}

void CStagedFile::RefuseInPlace()
{
    Report(afxCannotCreateTemp, m_mode.nInPlaceError, afxInputUnchanged);
    throw CNotStaged();
}

void CStagedFile::StageInPlace()
{
    if (!m_mode.bStaged) {
        m_mode.nInPlaceError = CreateStaged();
        if (m_mode.nInPlaceError != 0)
            RefuseInPlace();
    }
    if (!m_mode.bShareAtChange)
        return;
    m_mode.bShareAtChange = FALSE;
    if (staging::ShareExtents(m_file, *m_pSource) != 0)
        return;   // what was passed is copied from the source itself
    // What was read came from the source before the clone: the clone holds it only where nothing
    // has written the source since it was stamped.
    if (!staging::IsUnchangedSince(*m_pSource, m_stamp)) {
        Report(afxCannotWriteOutput, 0, afxInputChangedWhileRead);
        Abort();
        throw CNotStaged();
    }
    m_mode.bShared = TRUE;
}

BOOL CStagedFile::Stage(const CFile* pSource)
{
    // In place, nothing is made or written before the first change: a run that changes nothing
    // leaves the file alone, even where there is no room for a copy, or for a temporary file at all;
    // where one cannot be made then, the run is refused.
    if (m_mode.bInPlace) {
        m_pSource = pSource;
        m_mode.bUntouched = TRUE;
        m_mode.nInPlaceError = 0;
        return TRUE;
    }
    const int err = CreateStaged();
    if (err == 0)
        return TRUE;
    // An existing output is written only once its new content is complete and its old content
    // is in a backup: the content is staged where the backup then goes, and written into it.
    if (m_target.kind == Kind::regular) {
        if (!m_target.bReadable || staging::CreateSpareTemp(m_target, m_file) != 0) {
            Report(afxCannotCreateTemp, err, afxWriteElsewhere);
            return FALSE;
        }
        m_mode.bStaged = TRUE;
        m_mode.nStagedElsewhere = err;
        m_pWriting = &m_file;
        m_writeBehind.Follow(m_pWriting);
        return TRUE;
    }
    // No temporary file can be made here, but a new output loses nothing when written directly.
    if (!OpenDirect())
        return FALSE;
    Report(afxCannotCreateTemp, err, afxWritingDirectly);
    return TRUE;
}

BOOL CStagedFile::OpenDirect()
{
    try {
        if (m_target.kind == Kind::missing) {
            if (const int err = staging::CreateMissing(m_target)) {
                Report(afxCannotCreateOutput, err);
                return FALSE;
            }
        } else {
            m_target.node.SetLength(0);
        }
    } catch (const CFileException& e) {
        Report(afxCannotOpenOutput, static_cast<int>(e.m_lOsError));
        return FALSE;
    }
    m_pWriting = &m_target.node;
    m_writeBehind.Follow(m_pWriting);
    return TRUE;
}

void CStagedFile::ShareFrom(const CFile& source, BOOL bOffsetsStay)
{
    if (m_mode.bUntouched && !m_mode.bStaged) {
        // The input is read from itself until the first change, and cloned then: the stamp tells
        // whether the clone holds what was read. Where no stamp can tell, the clone is taken now,
        // before the input is read, and read from instead.
        m_mode.bOffsetsStay = bOffsetsStay;
        m_mode.bShareAtChange = staging::StampContent(source, m_stamp) == 0;
        if (m_mode.bShareAtChange || (m_mode.nInPlaceError = CreateStaged()) != 0)
            return;
    }
    if (!m_mode.bStaged || staging::ShareExtents(m_file, source) != 0)
        return;
    m_mode.bShared = TRUE;
    m_mode.bOffsetsStay = bOffsetsStay;
    m_nPassed = m_nPos = 0;
}

BOOL CStagedFile::PassUnchanged(ULONGLONG nCount)
{
    if (!m_mode.bShared && !m_mode.bUntouched)
        return FALSE;
    m_nPassed += nCount;
    m_nPos += nCount;
    return TRUE;
}

void CStagedFile::Change()
{
    if (m_nPassed == 0 && !m_mode.bUntouched && (m_mode.bOffsetsStay || !m_mode.bShared))
        return;
    if (m_mode.bUntouched && (!m_mode.bStaged || m_mode.bShareAtChange)) {
        if (m_mode.nInPlaceError != 0)
            RefuseInPlace();
        StageInPlace();
    }
    const ULONGLONG nPassed = m_nPassed;
    const BOOL bUntouched = m_mode.bUntouched;
    m_nPassed = 0;
    m_mode.bUntouched = FALSE;
    if (m_mode.bShared) {
        // The clone holds these bytes already.
        if (nPassed > 0)
            m_pWriting->Seek(static_cast<LONGLONG>(nPassed), CFile::current);
        if (!m_mode.bOffsetsStay)
            StopSharing();   // nothing after the first change lines up with the source
    } else if (bUntouched && nPassed > 0) {
        CopySource(nPassed);
    }
}

void CStagedFile::CopySource(ULONGLONG nCount)
{
    CPageBuffer buffer(kCopySize);
    ULONGLONG nPos = 0;
    while (nPos < nCount) {
        ULONGLONG nStart = nPos, nEnd = nCount;
        if (!m_pSource->GetDataExtent(nPos, nStart, nEnd) || nStart < nPos || nEnd <= nStart) {
            nStart = nPos;   // where the holes cannot be told, every byte is copied
            nEnd = nCount;
        }
        nStart = std::min(nStart, nCount);
        nEnd = std::min(nEnd, nCount);
        if (nStart > nPos && !SkipHole(nStart - nPos)) {
            std::memset(buffer.get(), 0, kCopySize);
            for (ULONGLONG n = nStart - nPos; n > 0; n -= std::min<ULONGLONG>(n, kCopySize))
                m_pWriting->Write(buffer.get(), static_cast<UINT>(std::min<ULONGLONG>(n, kCopySize)));
        }
        for (nPos = nStart; nPos < nEnd;) {
            const UINT nWant = static_cast<UINT>(std::min<ULONGLONG>(nEnd - nPos, kCopySize));
            const UINT nRead = m_pSource->ReadAt(buffer.get(), nWant, nPos);
            if (nRead == 0)   // cut short since it was read: the rest cannot be told
                CFileException::ThrowOsError(0, m_strName);
            m_pWriting->Write(buffer.get(), nRead);
            m_mode.bEndsInHole = FALSE;
            nPos += nRead;
            m_writeBehind.Wrote(nPos);
        }
    }
}

void CStagedFile::Write(const void* lpBuf, UINT nCount)
{
    Change();
    m_pWriting->Write(lpBuf, nCount);
    m_nPos += nCount;
    m_mode.bEndsInHole = FALSE;
    m_writeBehind.Wrote(m_nPos);
}

void CStagedFile::StopSharing()
{
    m_pWriting->SetLength(m_nPos);
    m_mode.bShared = FALSE;
}

BOOL CStagedFile::SkipHole(ULONGLONG nCount)
{
    if (m_target.kind == Kind::device || m_target.kind == Kind::descriptor)
        return FALSE;
    // In a clone that keeps the source's offsets, the source's hole is just there.
    if (PassUnchanged(nCount))
        return TRUE;
    if (m_mode.holes == Mode::Holes::unasked)
        m_mode.holes = staging::AllowHoles(*m_pWriting) == 0 ? Mode::Holes::kept : Mode::Holes::refused;
    if (m_mode.holes == Mode::Holes::refused)
        return FALSE;
    m_pWriting->Seek(static_cast<LONGLONG>(nCount), CFile::current);
    m_nPos += nCount;
    m_mode.bEndsInHole = TRUE;
    return TRUE;
}

void CStagedFile::SetLengthAfterHole()
{
    Change();   // a file completed is written in full
    if (m_mode.bShared)
        StopSharing();   // what is left of the source beyond the content goes
    if (m_mode.bEndsInHole)
        m_pWriting->SetLength(m_pWriting->Seek(0, CFile::current));
    m_mode.bEndsInHole = FALSE;
}

CStagedFile::Error CStagedFile::Commit()
{
    return m_mode.bStaged ? CommitStaged() : CommitDirect();
}

CStagedFile::Error CStagedFile::CommitDirect()
{
    try {
        SetLengthAfterHole();
        if (m_target.kind == Kind::regular || m_target.kind == Kind::missing)
            m_target.node.Flush();
        m_target.node.Close();
    } catch (const CFileException& e) {
        Report(afxCannotWriteOutput, static_cast<int>(e.m_lOsError));
        m_target.node.Abort();
        return COutput::errorWrite;
    }
    return COutput::errorNone;
}

CStagedFile::Error CStagedFile::CommitStaged()
{
    try {
        SetLengthAfterHole();
    } catch (const CFileException& e) {
        Report(afxCannotWriteOutput, static_cast<int>(e.m_lOsError));
        Abort();
        return COutput::errorWrite;
    }
    if (m_mode.nStagedElsewhere != 0)
        return BackupCopyWrite(afxCannotCreateTemp, m_mode.nStagedElsewhere);
    BOOL bOwnerKept = TRUE;
    if (m_target.kind == Kind::regular) {
        if (const int err = staging::CopyAttributes(m_file, m_tempState, m_target, bOwnerKept)) {
            Report(afxCannotCopyAttributes, err, afxOutputUnchanged);
            Abort();
            return COutput::errorOpen;
        }
        if (!bOwnerKept)
            return BackupCopyWrite(afxCannotKeepOwner, 0);
        if (m_mode.nFlagsError == 0)
            m_mode.nFlagsError = staging::CopySyncFlag(m_file, m_target);
        if (m_mode.nFlagsError != 0)
            return BackupCopyWrite(afxCannotKeepFlags, m_mode.nFlagsError);
    }
    try {
        // The new content is on disk before it takes the old content's name.
        m_file.Flush();
    } catch (const CFileException& e) {
        Report(afxCannotWriteOutput, static_cast<int>(e.m_lOsError));
        Abort();
        return COutput::errorWrite;
    }
    return NameStaged();
}

CStagedFile::Error CStagedFile::NameStaged()
{
    // A new output takes its name straight from the unnamed file: no other name is ever seen.
    if (m_target.kind == Kind::missing && m_strTemp.IsEmpty()) {
        const int err = staging::LinkNew(m_file, m_target);
        if (err == 0) {
            m_file.Abort();
            m_mode.bStaged = FALSE;
            return SyncDirectory();
        }
        if (err == staging::kErrorExists)
            return RefuseNewcomer(err);
    }
    if (const int err = staging::Keep(m_file, m_target, m_strTemp)) {
        Report(afxCannotNameTemp, err, afxOutputUnchanged);
        Abort();
        return COutput::errorOpen;
    }
    if (const int err = staging::RenameOver(m_file, m_strTemp, m_target)) {
        if (m_target.kind == Kind::missing && err == staging::kErrorExists)
            return RefuseNewcomer(err);
        if (m_target.kind == Kind::regular && staging::IsRefusedRename(err))
            return BackupCopyWrite(afxCannotReplaceOutput, err);
        Report(afxCannotReplaceOutput, err, afxOutputUnchanged);
        Abort();
        return COutput::errorOpen;
    }
    // The content was synced above: what closing the file could still report is not about it.
    m_file.Abort();
    m_strTemp = CString();
    m_mode.bStaged = FALSE;
    return SyncDirectory();
}

CStagedFile::Error CStagedFile::RefuseNewcomer(int nOsError)
{
    // Unlike a plain create-or-truncate, which would empty it: it is someone else's content.
    Report(afxCannotCreateOutput, nOsError, afxOutputAppeared);
    Abort();
    return COutput::errorOpen;
}

CStagedFile::Error CStagedFile::SyncDirectory() const
{
    // The new content has the name by now: a result that meant the old content would have it
    // written twice.
    if (const int err = staging::SyncDirectory(m_target)) {
        Report(afxCannotSyncDirectory, err, afxNotKnownDurable);
        return COutput::errorDurable;
    }
    return COutput::errorNone;
}

int CStagedFile::MakeBackup(CFile& backup, CString& strBackup, staging::BackupState& state)
{
    if (const int err = staging::CreateBackup(m_target, backup, strBackup, state))
        return err;
    try {
        // Shared extents cost no space where the file system has them.
        if (staging::ShareExtents(backup, m_target.node) != 0)
            CopyContent(m_target.node, backup);
    } catch (const CFileException& e) {
        staging::RemoveBackup(backup, strBackup, state);
        return static_cast<int>(e.m_lOsError);
    }
    return 0;
}

BOOL CStagedFile::Restore(CFile& backup)
{
    try {
        // A write that failed before it changed a byte leaves nothing to put back.
        if (SameContent(backup, m_target.node))
            return TRUE;
    } catch (const CFileException&) {
        // Not known: the old content goes back.
    }
    try {
        CopyContent(backup, m_target.node);
        m_target.node.Flush();
        if (SameContent(backup, m_target.node))
            return TRUE;
        Report(afxCannotRestoreOutput, 0);
        return FALSE;
    } catch (const CFileException& e) {
        Report(afxCannotRestoreOutput, static_cast<int>(e.m_lOsError));
        return FALSE;
    }
}

CStagedFile::Error CStagedFile::WriteInto(CFile& backup, BOOL& bRestored)
{
    int nNoRoom = 0;
    try {
        // A full disk is known before the first byte changes, where the file system can tell.
        nNoRoom = staging::ReserveSpace(m_target.node, m_file.Seek(0, CFile::end));
        if (nNoRoom == 0) {
            CopyContent(m_file, m_target.node);
            m_target.node.Flush();
            return COutput::errorNone;
        }
    } catch (const CFileException& e) {
        Report(afxCannotWriteOutput, static_cast<int>(e.m_lOsError));
        bRestored = Restore(backup);
        return COutput::errorWrite;
    }
    Report(afxCannotWriteOutput, nNoRoom, afxOutputUnchanged);
    return COutput::errorWrite;
}

CStagedFile::Error CStagedFile::BackupCopyWrite(AfxWhat nWhy, int nOsError)
{
    // The finished content is reached through its descriptor from now on: its name goes at once.
    const CString strTemp = m_strTemp.IsEmpty() ? CString() : PathJoin(PathDirectory(m_target.strPath), m_strTemp);
    const BOOL bTempLeft = staging::Unname(m_file, m_target, m_strTemp) != 0;
    if (m_backupFound == staging::BackupFound::unmarked || m_backupFound == staging::BackupFound::inTheWay) {
        ReportBackup(afxBackupNameTaken, m_strBackupFound);
        Abort();
        m_target.node.Abort();
        return COutput::errorOpen;
    }
    // The old content is in a named backup, on disk, before the first byte goes into the output.
    CFile backup;
    CString strBackup;
    staging::BackupState backupState;
    if (const int err = MakeBackup(backup, strBackup, backupState)) {
        Report(afxCannotMakeBackup, err, m_mode.bInPlace ? afxNoCopyOfInput : afxNoWriteWithoutBackup);
        Abort();
        m_target.node.Abort();
        return COutput::errorOpen;
    }
    // From here until the backup is gone again, a signal waits for the write to end.
    staging::HoldTermination(TRUE);
    if (const int err = staging::KeepBackup(backup, backupState)) {
        Report(afxCannotMakeBackup, err, m_mode.bInPlace ? afxNoCopyOfInput : afxNoWriteWithoutBackup);
        staging::RemoveBackup(backup, strBackup, backupState);
        Abort();
        m_target.node.Abort();
        staging::HoldTermination(FALSE);
        return COutput::errorOpen;
    }
    Report(nWhy, nOsError, afxWritingIntoWithCopy);
    ReportBackup(afxBackupKept, strBackup);
    BOOL bRestored = TRUE;
    const Error result = WriteInto(backup, bRestored);
    if (bRestored) {
        // Finished first: should it stay, a later run knows it for garbage.
        staging::FinishBackup(backup, backupState);
        const CString strName = strBackup;
        if (staging::RemoveBackup(backup, strBackup, backupState) != 0)
            ReportBackup(afxBackupNotRemoved, strName);
    } else {
        ReportBackup(afxBackupLeft, strBackup);
        staging::LeaveBackup(backup, backupState);
    }
    Abort();
    m_target.node.Abort();
    if (bTempLeft && result == COutput::errorNone)
        ReportBackup(afxTempNotRemoved, strTemp);
    staging::HoldTermination(FALSE);
    return result;
}

void CStagedFile::Abort()
{
    if (m_mode.bStaged) {
        staging::Discard(m_file, m_target, m_strTemp);
        m_mode.bStaged = FALSE;
    }
    m_file.Abort();
}
