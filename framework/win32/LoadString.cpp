// CString::LoadString for the Windows backend: the string table of the executable.
#include "afxuser.h"
#include "CString.h"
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
