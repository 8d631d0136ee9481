// String and icon resources for the POSIX backend, from the program's text resources.
#include "CString.h"
#include "CWinApp.h"
#include "TextResources.h"

BOOL CString::LoadString(UINT nID)
{
    for (const posix::TextString& s : posix::g_textStrings) {
        if (s.nID == nID) {
            *this = s.pszText;
            return !IsEmpty();
        }
    }
    *this = "";
    return FALSE;
}

HICON CWinApp::LoadIcon(UINT /*nIDResource*/) const
{
    // A text rendering shows no icons.
    return nullptr;
}
