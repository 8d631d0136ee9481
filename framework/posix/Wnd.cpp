// CWnd for the POSIX backend: a dialog shown as text has no window, so there is nothing to ask.
#include "CWnd.h"

CMenu* CWnd::GetSystemMenu(BOOL /*bRevert*/)
{
    return nullptr;
}

LRESULT CWnd::SendMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    return 0;
}

BOOL CWnd::IsIconic() const
{
    return FALSE;
}

void CWnd::GetClientRect(CRect* lpRect) const
{
    *lpRect = CRect();
}

int GetSystemMetrics(int nIndex)
{
    // The standard icon size, so that layout arithmetic sees sensible numbers.
    return nIndex == SM_CXICON || nIndex == SM_CYICON ? 32 : 0;
}
