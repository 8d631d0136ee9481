// CStrindleApp: start-up and the choice of run mode.
#include "StrindleApp.h"
#include "ReplaceJob.h"
#include "UsageRun.h"
#include "afxres.h"

BOOL CStrindleApp::InitInstance()
{
    Enable3dControlsStatic();
    ParseCommandLine(cmdInfo);

    if (!cmdInfo.m_bSilent) {
        RunUsageDialog(*this);
    } else if (!cmdInfo.m_strOutputFile.IsEmpty() && !cmdInfo.m_strInputFile.IsEmpty()) {
        CReplaceJob job;
        job.Run(cmdInfo.m_strOutputFile, cmdInfo.m_strInputFile, cmdInfo.m_strReplaceString,
                cmdInfo.m_strFindString, cmdInfo.m_strLogFile);
    }
    return FALSE;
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
