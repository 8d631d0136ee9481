// CString's system-dependent member for the POSIX backend: a comparison in which ASCII letters
// fold and other bytes compare as they are.
#include "CString.h"
#include <strings.h>

int CString::CompareNoCase(const char* psz) const
{
    return ::strcasecmp(m_str.c_str(), psz ? psz : "");
}
