// CWinApp::OnHelp for the Windows backend: Windows Help on the focused dialog's topic.
#include "afxuser.h"   // first: keeps the system's LoadString macro off CString's member
#include "CWinApp.h"
#include "RunningDialogs.h"
#include "afxres.h"
#include <string>

namespace {

std::string ModulePath()
{
    char path[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

// The path with its extension, if the file name has one, replaced by ext.
std::string WithExtension(const std::string& path, const char* ext)
{
    const size_t slash = path.find_last_of("\\/:");
    const size_t dot = path.rfind('.');
    const bool bHasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (bHasExt ? path.substr(0, dot) : path) + ext;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/:");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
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

} // namespace

void CWinApp::OnHelp()
{
    CDialog* pDlg = FocusDialog();
    if (!pDlg)
        return;
    const std::string strModule = ModulePath();
    const std::string strHelpFile = WithExtension(strModule, ".HLP");
    if (::WinHelpA(pDlg->m_hWnd, strHelpFile.c_str(), HELP_CONTEXT, HID_BASE_RESOURCE + pDlg->m_nIDHelp))
        return;
    CString strText;
    strText.LoadString(AFX_IDP_FAILED_TO_LAUNCH_HELP);
    ::MessageBoxA(pDlg->m_hWnd, strText, BaseName(strModule).c_str(), MB_ICONEXCLAMATION | MB_OK);
}
