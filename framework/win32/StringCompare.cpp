// CString's case-insensitive comparison for the Win32 backend: the system's lstrcmpi.
#include "CString.h"
#include "Win32.h"

int CString::CompareNoCase(const char* psz) const
{
    return ::lstrcmpiA(m_str.c_str(), psz ? psz : "");
}
