// CString's case-insensitive comparison for the POSIX backend: ASCII letters fold, other bytes compare as they are.
#include "CString.h"
#include <strings.h>

int CString::CompareNoCase(const char* psz) const
{
    return ::strcasecmp(m_str.c_str(), psz ? psz : "");
}
