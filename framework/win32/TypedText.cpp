// Typed text for the Win32 backend: the ANSI code page's exact bytes for what was typed.
#include "CString.h"
#include "WideText.h"

BOOL AfxCodePageBytes(const CString& strTyped, CString& strBytes)
{
    std::string bytes;
    const bool exact = win32::AnsiOf(strTyped, bytes);
    strBytes = CString(bytes);
    return exact ? TRUE : FALSE;
}
