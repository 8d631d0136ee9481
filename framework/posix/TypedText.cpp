// Typed text for the POSIX backend: the arguments are the bytes that were typed.
#include "CString.h"

BOOL AfxCodePageBytes(const CString& strTyped, CString& strBytes)
{
    strBytes = strTyped;
    return TRUE;
}
