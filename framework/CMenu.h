// CMenu: a menu of the system, reached through its handle; the object does not own it.
#pragma once
#include "afxuser.h"

class CMenu
{
public:
    // Adds an item at the end: a command (MF_STRING with its id and text) or a separator
    // (MF_SEPARATOR). FALSE when the system refuses.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const char* lpszNewItem = nullptr);

    HMENU m_hMenu = nullptr;
};
