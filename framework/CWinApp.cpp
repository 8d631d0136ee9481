// CWinApp: the application object's start-up, argument walk and end, the same on every system.
#include "CWinApp.h"

namespace {
CWinApp* s_pApp = nullptr;
}   // namespace

int CWinApp::s_argc = 0;
char** CWinApp::s_argv = nullptr;

CWinApp::CWinApp()
{
    s_pApp = this;
}

CWinApp::~CWinApp()
{
    if (s_pApp == this)
        s_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

BOOL CWinApp::OnCmdMsg(UINT /*nID*/)
{
    return FALSE;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    BOOL bFlagsEnded = FALSE;
    for (int i = 1; i < s_argc; ++i) {
        const char* pszParam = s_argv[i];
        switch (bFlagsEnded ? afxPlainParameter : AfxClassifyArgument(s_argv[i], &pszParam)) {
        case afxEndOfFlags: bFlagsEnded = TRUE; break;
        case afxHelpRequest: rCmdInfo.m_bShowHelp = TRUE; break;
        case afxVersionRequest: rCmdInfo.m_bShowVersion = TRUE; break;
        case afxFlag: rCmdInfo.ParseParam(pszParam, TRUE, i + 1 == s_argc); break;
        case afxPlainParameter: rCmdInfo.ParseParam(pszParam, FALSE, i + 1 == s_argc); break;
        }
    }
    rCmdInfo.OnArgumentsEnd();
}

CWinApp* AfxGetApp()
{
    return s_pApp;
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp::s_argc = argc;
    CWinApp::s_argv = argv;
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return -1;
    // InitInstance's answer would ask for a message loop; this system never needs one, since its
    // InitInstance always ends the run.
    pApp->InitInstance();
    return pApp->ExitInstance();
}
