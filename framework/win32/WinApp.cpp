// CWinApp's system-dependent members for the Win32 backend: the argument walk's reading of an
// argument, Windows Help on the focused dialog's topic, and the executable's icons.
#include "afxuser.h"
#include "CWinApp.h"
#include "PathName.h"
#include "RunningDialogs.h"
#include "afxres.h"
#include <string>

// The usage dialog spells flags with '-'.
const char* const afxFlagMark = "-";

// '-' or '/' marks a flag; there is no word for help, the version or the end of the flags.
AfxArgumentKind AfxClassifyArgument(const char* pszArg, const char** ppszName)
{
    if (pszArg[0] != '-' && pszArg[0] != '/')
        return afxPlainParameter;
    *ppszName = pszArg + 1;
    return afxFlag;
}

namespace {

std::string ModulePath()
{
    char path[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

// The running dialog that holds the keyboard focus, else the innermost one.
CDialog* FocusDialog()
{
    const auto& running = win32::RunningDialogs();
    const HWND hFocus = ::GetFocus();
    for (auto it = running.rbegin(); it != running.rend(); ++it)
        if (hFocus && ((*it)->m_hWnd == hFocus || ::IsChild((*it)->m_hWnd, hFocus)))
            return *it;
    return running.empty() ? nullptr : running.back();
}

}   // namespace

void CWinApp::OnHelp()
{
    CDialog* pDlg = FocusDialog();
    if (!pDlg)
        return;
    const std::string strModule = ModulePath();
    const CString strHelpFile = PathWithoutExtension(strModule.c_str()) + ".HLP";
    if (::WinHelpA(pDlg->m_hWnd, strHelpFile, HELP_CONTEXT, HID_BASE_RESOURCE + pDlg->m_nIDHelp))
        return;
    CString strText;
    strText.LoadString(AFX_IDP_FAILED_TO_LAUNCH_HELP);
    ::MessageBoxA(pDlg->m_hWnd, strText, PathBaseName(PathWithoutExtension(strModule.c_str())),
                  MB_ICONEXCLAMATION | MB_OK);
}

// An icon of the executable at the standard size.
HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nIDResource));
}
