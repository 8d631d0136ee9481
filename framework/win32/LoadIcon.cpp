// CWinApp::LoadIcon for the Windows backend: an icon of the executable at the standard size.
#include "afxuser.h"
#include "CWinApp.h"

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nIDResource));
}
