// CDialog for the Windows backend: DialogBoxParam on the program's template, every message
// through Deliver; the framework's share of a modal run (owner, centring, F1, main window).
#include "CDialog.h"
#include "CWinApp.h"
#include "RunningDialogs.h"
#include "afxres.h"
#include <algorithm>

namespace win32 {
std::vector<CDialog*>& RunningDialogs()
{
    static std::vector<CDialog*> s_dialogs;
    return s_dialogs;
}
}   // namespace win32

namespace {

// Centres a top-level dialog over its owner, or in the work area when it has no visible owner,
// and keeps it inside the work area.
void CentreDialog(HWND hWnd)
{
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoA(::MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT rcWork = mi.rcWork;
    RECT rcArea = rcWork;
    const HWND hOwner = ::GetWindow(hWnd, GW_OWNER);
    if (hOwner && ::IsWindowVisible(hOwner) && !::IsIconic(hOwner))
        ::GetWindowRect(hOwner, &rcArea);

    RECT rc;
    ::GetWindowRect(hWnd, &rc);
    const int cx = rc.right - rc.left;
    const int cy = rc.bottom - rc.top;
    int x = (rcArea.left + rcArea.right) / 2 - cx / 2;
    int y = (rcArea.top + rcArea.bottom) / 2 - cy / 2;
    x = std::max<int>(rcWork.left, std::min<int>(x, rcWork.right - cx));
    y = std::max<int>(rcWork.top, std::min<int>(y, rcWork.bottom - cy));
    ::SetWindowPos(hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// WM_INITDIALOG: binds the object to its window, runs OnInitDialog, then centres the dialog
// unless OnInitDialog placed it itself.
INT_PTR InitDialog(CDialog* pDlg, HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    ::SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
    pDlg->m_hWnd = hWnd;
    RECT rcBefore;
    ::GetWindowRect(hWnd, &rcBefore);
    const INT_PTR nResult = pDlg->Deliver(WM_INITDIALOG, wParam, lParam);
    RECT rcAfter;
    ::GetWindowRect(hWnd, &rcAfter);
    const bool bMoved = rcBefore.left != rcAfter.left || rcBefore.top != rcAfter.top;
    if (!bMoved && !(::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD))
        CentreDialog(hWnd);
    return nResult;
}

// F1 without Shift, Ctrl or Alt: the Help command goes to the main window.
void SendHelpCommand(HWND hWnd)
{
    if (::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0)
        return;
    CWinApp* pApp = AfxGetApp();
    const HWND hMain = pApp && pApp->m_pMainWnd && pApp->m_pMainWnd->m_hWnd ? pApp->m_pMainWnd->m_hWnd : hWnd;
    ::SendMessageA(hMain, WM_COMMAND, ID_HELP, 0);
}

// The window is going: the application loses its main window, and the object its handle.
void DetachDialog(CDialog* pDlg, HWND hWnd)
{
    ::SetWindowLongPtrA(hWnd, DWLP_USER, 0);
    pDlg->m_hWnd = nullptr;
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == pDlg) {
        pApp->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
}

INT_PTR CALLBACK StaticDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
        return InitDialog(reinterpret_cast<CDialog*>(lParam), hWnd, wParam, lParam);
    // Messages before WM_INITDIALOG (WM_SETFONT) find no object and get the default handling.
    CDialog* pDlg = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hWnd, DWLP_USER));
    if (!pDlg)
        return FALSE;
    switch (uMsg) {
    case WM_HELP: SendHelpCommand(hWnd); return TRUE;
    case WM_NCDESTROY: DetachDialog(pDlg, hWnd); return FALSE;
    }
    return pDlg->Deliver(uMsg, wParam, lParam);
}

}   // namespace

INT_PTR CDialog::DoModal()
{
    // Without a parent the main window owns the dialog; the system disables it meanwhile.
    HWND hOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    CWinApp* pApp = AfxGetApp();
    if (!m_pParentWnd && pApp && pApp->m_pMainWnd && pApp->m_pMainWnd != this)
        hOwner = pApp->m_pMainWnd->m_hWnd;

    auto& running = win32::RunningDialogs();
    running.push_back(this);
    const INT_PTR nResult = ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_nIDTemplate), hOwner,
                                              StaticDialogProc, reinterpret_cast<LPARAM>(this));
    running.erase(std::find(running.begin(), running.end(), this));
    if (hOwner && ::IsWindow(hOwner))
        ::SetActiveWindow(hOwner);
    return nResult;
}

void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}
