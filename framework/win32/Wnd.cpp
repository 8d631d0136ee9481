// CWnd for the Windows backend: thin calls on the window handle.
#include "CWnd.h"

// Forwards window calls to the system on m_hWnd, copying results into the framework's own types
// where they differ.
CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    // A TRUE bRevert resets the menu and yields null, so the caller then gets nullptr.
    m_menuSystem.m_hMenu = ::GetSystemMenu(m_hWnd, bRevert);
    return m_menuSystem.m_hMenu ? &m_menuSystem : nullptr;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(CRect* lpRect) const
{
    // Zeroed first, so a failed call gives the caller an empty rectangle instead of indeterminate
    // values.
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    lpRect->left = rc.left;
    lpRect->top = rc.top;
    lpRect->right = rc.right;
    lpRect->bottom = rc.bottom;
}
