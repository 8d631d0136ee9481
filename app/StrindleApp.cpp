// CStrindleApp: start-up and the choice of run mode.
#include "StrindleApp.h"
#include "AppReport.h"
#include "ArgumentWalk.h"
#include "ReplaceJob.h"
#include "Usage.h"
#include "afxres.h"

BOOL CStrindleApp::InitInstance()
{
    AfxPrepareProcess();
    Enable3dControlsStatic();
    AfxParseArguments(*this, cmdInfo);

    const BOOL bNoInput = cmdInfo.m_strInputFile.IsEmpty();
    const BOOL bNoOutput = cmdInfo.m_strOutputFile.IsEmpty();
    if (!cmdInfo.m_strUsageError.IsEmpty()) {
        AfxReportUsageLine(cmdInfo.m_strUsageError);
    } else if (cmdInfo.m_bShowVersion && !cmdInfo.m_bShowHelp) {
        AfxShowVersion();
    } else if (cmdInfo.m_bShowHelp || (!cmdInfo.m_bSilent && !cmdInfo.m_bDryRun)) {
        ShowUsage(*this, cmdInfo.m_bShowHelp);
    } else if (!cmdInfo.m_strValueMissing.IsEmpty() && AfxReportValueMissing(cmdInfo.m_strValueMissing)) {
        // The system refuses a run whose option lost its value.
    } else if (cmdInfo.m_bDryRun) {
        CountMatches();
    } else if (!bNoOutput && !bNoInput) {
        CReplaceJob job;
        AfxSetRunResult(job.Run({.strInputFile = cmdInfo.m_strInputFile,
                                 .strOutputFile = cmdInfo.m_strOutputFile,
                                 .strReplaceString = cmdInfo.m_strReplaceString,
                                 .strFindString = cmdInfo.m_strFindString,
                                 .strLogFile = cmdInfo.m_strLogFile}));
    } else {
        AfxReportUsageError(bNoInput && bNoOutput ? afxNoInputNoOutput : bNoInput ? afxNoInput : afxNoOutput);
    }
    return FALSE;
}

void CStrindleApp::CountMatches()
{
    uint64_t nCount = 0;
    const int nResult = CReplaceJob::CountMatches(cmdInfo.m_strInputFile, cmdInfo.m_strFindString, nCount);
    AfxSetRunResult(nResult);
    if (nResult == CReplaceJob::resultDone)
        AfxShowCount(nCount);
}

int CStrindleApp::ExitInstance()
{
    return AfxRunExitStatus();
}

BOOL CStrindleApp::OnCmdMsg(UINT nID)
{
    switch (nID) {
    case ID_HELP:
        OnHelp();
        return TRUE;
    }
    return CWinApp::OnCmdMsg(nID);
}
