// COutputLog: the run log's checks against the input and the output, its plain open and its writes.
#include "OutputLog.h"
#include "CStagedFile.h"
#include "Output.h"
#include "OutputReport.h"
#include "StagingSystem.h"

namespace {

// TRUE when log leads to the input: the open input itself, or the file its name leads to.
BOOL IsInput(const staging::Target& log, const char* pszInput, const CFile* pInput)
{
    if (pInput)
        return staging::IsSameFile(log, *pInput);
    staging::Target input;
    return staging::Resolve(pszInput, input) == 0 && staging::IsSameFile(log, input);
}

// Opens the file target leads to for a plain write: created, or cut to nothing, through what
// Resolve found.
int OpenPlain(staging::Target& target)
{
    switch (target.kind) {
    case staging::Kind::missing: return staging::CreateMissing(target);
    case staging::Kind::directory: return staging::kErrorIsDirectory;
    case staging::Kind::regular:
        if (const int err = staging::OpenExisting(target))
            return err;
        try {
            target.node.SetLength(0);
        } catch (const CFileException& e) {
            return static_cast<int>(e.m_lOsError);
        }
        return 0;
    default: return staging::OpenExisting(target);
    }
}

// Says why the log pszName, which is not the input or the output, could not be opened (nOsError).
void ReportNotOpened(COutputReport& report, const char* pszName, const staging::Target& log, int nOsError)
{
    if (log.bPlantedSymlink)
        report.ReportFailure(afxPlantedSymlink, pszName, 0, afxLogSymlinkRefused);
    else if (log.bOthersFile)
        report.ReportFailure(afxOthersFile, pszName, 0, afxOthersLogRefused);
    else if (log.bNoReader)
        report.ReportFailure(afxCannotCreateLog, pszName, 0, afxLogNotRead);
    else
        report.ReportFailure(afxCannotCreateLog, pszName, nOsError, afxGoingOnWithoutLog);
}

}   // namespace

COutputLog::Refusal COutputLog::Open(const char* pszName, const char* pszInput, const CFile* pInput,
                                     const COutput& output)
{
    m_bOpen = FALSE;
    m_bFailed = FALSE;
    if (!pszName || !*pszName)
        return refusedNone;
    staging::Target log;
    log.bWithoutWaiting = TRUE;   // a FIFO nothing reads must not hold the run
    log.bThroughDangling = TRUE;
    int err = staging::Resolve(pszName, log);
    if (err == 0 && log.kind != staging::Kind::missing && IsInput(log, pszInput, pInput)) {
        m_report.ReportFailure(afxLogIsInput, pszName, 0, afxInputUnchanged);
        return refusedInput;
    }
    // A character device (a terminal, /dev/null) takes both, as a shell's 2>&1 gives it both.
    const staging::Target& target = output.m_pFile->GetTarget();
    if (err == 0 && staging::IsSameFile(log, target) && !(log.bCharacterDevice && target.bCharacterDevice)) {
        m_report.ReportFailure(afxLogIsOutput, pszName, 0, afxOutputUnchanged);
        return refusedOutput;
    }
    if (err == 0)
        err = OpenPlain(log);
    if (err != 0) {
        ReportNotOpened(m_report, pszName, log, err);
        return refusedNone;
    }
    m_file.Attach(log.node.Detach(), pszName);
    m_bOpen = TRUE;
    return refusedNone;
}

void COutputLog::Write(const CString& strLine)
{
    if (!m_bOpen)
        return;
    try {
        m_file.Write(strLine.GetString(), static_cast<UINT>(strLine.GetLength()));
    } catch (const CFileException& e) {
        if (!m_bFailed)
            m_report.ReportFailure(afxCannotWriteLog, m_file.GetFilePath(), static_cast<int>(e.m_lOsError),
                                   afxGoingOnWithoutLog);
        m_bFailed = TRUE;
    }
}
