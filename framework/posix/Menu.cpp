// CMenu for the POSIX backend: there are no menus to add to.
#include "CMenu.h"

BOOL CMenu::AppendMenu(UINT /*nFlags*/, UINT_PTR /*nIDNewItem*/, const char* /*lpszNewItem*/)
{
    return FALSE;
}
