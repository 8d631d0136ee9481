// CString's system-dependent members for the POSIX backend: the program's strings as text, and a
// comparison in which ASCII letters fold and other bytes compare as they are.
#include "CString.h"
#include "TextResources.h"
#include <strings.h>

BOOL CString::LoadString(UINT nID)
{
    for (const afx::TextString& s : afx::g_textStrings) {
        if (s.nID == nID) {
            *this = s.pszText;
            return !IsEmpty();
        }
    }
    *this = "";
    return FALSE;
}

int CString::CompareNoCase(const char* psz) const
{
    return ::strcasecmp(m_str.c_str(), psz ? psz : "");
}
