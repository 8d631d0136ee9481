// CString's system-dependent members for the Win32 backend: the executable's string table and
// the system's lstrcmpi.
#include "CString.h"
#include "Win32.h"
#include <vector>

BOOL CString::LoadString(UINT nID)
{
    std::vector<char> buf(256);
    for (;;) {
        const int n = ::LoadStringA(::GetModuleHandleA(nullptr), nID, buf.data(), static_cast<int>(buf.size()));
        if (n <= 0) {
            *this = "";
            return FALSE;
        }
        // A string that fills the buffer may have been cut short.
        if (n < static_cast<int>(buf.size()) - 1) {
            *this = CString(buf.data(), n);
            return TRUE;
        }
        buf.resize(buf.size() * 2);
    }
}

int CString::CompareNoCase(const char* psz) const
{
    return ::lstrcmpiA(m_str.c_str(), psz ? psz : "");
}
