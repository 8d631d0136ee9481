// CString: the operations that read the same on every system.
#include "CString.h"
#include <cstdarg>
#include <cstdio>

// Variadic as printf, as the framework's callers expect of CString::Format.
void CString::Format(const char* pszFormat, ...)   // NOLINT(cert-dcl50-cpp)
{
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0)
        n = 0;
    m_str.assign(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(m_str.data(), m_str.size(), pszFormat, args);
    m_str.resize(static_cast<size_t>(n));
    va_end(args);
}
