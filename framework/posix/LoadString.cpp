// CString::LoadString for the POSIX backend: the program's strings as text.
#include "CString.h"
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
