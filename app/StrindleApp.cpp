// CStrindleApp: start-up and the choice of run mode.
#include "StrindleApp.h"
#include "Platform.h"
#include "ReplaceJob.h"
#include "afxres.h"

// Turns the command line into one exit status. InitInstance has the platform fill the global
// cmdInfo, which Run and CountMatches read without further arguments, so parsing must come before
// either. Run tests the fields in order of precedence and either answers at once or hands the work
// to a CReplaceJob. The status waits in m_nExitStatus until ExitInstance returns it.
BOOL CStrindleApp::InitInstance()
{
    CPlatform& platform = CPlatform::Get();
    platform.PrepareProcess();
    Enable3dControlsStatic();
    platform.ParseArguments(*this, cmdInfo);
    m_nExitStatus = Run(platform);
    return FALSE;
}

int CStrindleApp::Run(CPlatform& platform)
{
    const BOOL bNoInput = cmdInfo.m_strInputFile.IsEmpty();
    const BOOL bNoOutput = cmdInfo.m_strOutputFile.IsEmpty();
    // A command line already judged unusable outranks even a request for help or the version.
    if (!cmdInfo.m_strUsageError.IsEmpty())
        return platform.ReportUsageLine(cmdInfo.m_strUsageError);
    // With both flags given, help wins and the version is not shown.
    if (cmdInfo.m_bShowVersion && !cmdInfo.m_bShowHelp)
        return platform.ShowVersion();
    // A command line naming no mode gets the usage too, with bAsked FALSE. Past this point at
    // least one of silent and dry run is set.
    if (cmdInfo.m_bShowHelp || (!cmdInfo.m_bSilent && !cmdInfo.m_bDryRun))
        return platform.ShowUsage(*this, cmdInfo.m_bShowHelp);
    if (!cmdInfo.m_strValueMissing.IsEmpty()) {
        // The system refuses a run whose option lost its value, or runs it as it stands.
        if (const std::optional<int> nRefused = platform.ReportValueMissing(cmdInfo.m_strValueMissing))
            return *nRefused;
    }
    // Taken before the names are checked, because a count needs no output name.
    if (cmdInfo.m_bDryRun)
        return CountMatches(platform);
    if (bNoOutput || bNoInput)
        return platform.ReportUsageError(bNoInput && bNoOutput ? afxNoInputNoOutput
                                             : bNoInput        ? afxNoInput
                                                               : afxNoOutput);
    CReplaceJob job(platform);
    return platform.ExitStatus(job.Run({.strInputFile = cmdInfo.m_strInputFile,
                                        .strOutputFile = cmdInfo.m_strOutputFile,
                                        .strReplaceString = cmdInfo.m_strReplaceString,
                                        .strFindString = cmdInfo.m_strFindString,
                                        .strLogFile = cmdInfo.m_strLogFile}));
}

int CStrindleApp::CountMatches(CPlatform& platform)
{
    uint64_t nCount = 0;
    const int nResult = CReplaceJob(platform).CountMatches(cmdInfo.m_strInputFile, cmdInfo.m_strFindString, nCount);
    if (nResult != CReplaceJob::resultDone)
        return platform.ExitStatus(nResult);
    return platform.ShowCount(nCount);
}

int CStrindleApp::ExitInstance()
{
    return m_nExitStatus;
}

BOOL CStrindleApp::OnCmdMsg(UINT nID)
{
    switch (nID) {
    case ID_HELP: OnHelp(); return TRUE;
    }
    return CWinApp::OnCmdMsg(nID);
}
