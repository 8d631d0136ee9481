// CWnd: a window of the system, reached through its handle.
#pragma once
#include "CMenu.h"
#include "CRect.h"
#include "afxuser.h"

class CWnd
{
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd() = default;

    // The window's system menu, or null when it has none. The object stays valid as long as
    // this window object; bRevert puts the standard menu back first.
    CMenu* GetSystemMenu(BOOL bRevert);
    // Sends a message to the window and returns what its procedure returned.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // TRUE while the window is minimised.
    BOOL IsIconic() const;
    // The client area, with its top left corner at 0, 0.
    void GetClientRect(CRect* lpRect) const;

    HWND m_hWnd = nullptr;

protected:
    // Called from a message handler: the system's own handling of the message being handled
    // takes place when the handler returns, as if the handler were not there.
    LRESULT Default();

    BOOL m_bDefaultPending = FALSE;

private:
    CMenu m_menuSystem;
};
