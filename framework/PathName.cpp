// PathName: file names split into their directory and base name with the system's separators.
#include "PathName.h"
#include <cstring>

namespace {

// The position of the last separator in pszPath, or -1.
int LastSeparator(const char* pszPath)
{
    int last = -1;
    for (int i = 0; pszPath[i]; ++i)
        if (std::strchr(AFX_PATH_SEPARATORS, pszPath[i]))
            last = i;
    return last;
}

}   // namespace

CString PathDirectory(const char* pszPath)
{
    const int sep = LastSeparator(pszPath);
    if (sep < 0)
        return ".";
    // A root keeps its separator: "/x" lives in "/", "C:\x" in "C:\", "C:x" in "C:" (':' is a
    // separator on Windows only; a separator after a colon is kept on every system).
    const bool root = sep == 0 || pszPath[sep] == ':' || pszPath[sep - 1] == ':';
    return CString(pszPath, root ? sep + 1 : sep);
}

CString PathBaseName(const char* pszPath)
{
    return CString(pszPath + LastSeparator(pszPath) + 1);
}

CString PathWithoutExtension(const char* pszPath)
{
    const char* dot = std::strrchr(pszPath + LastSeparator(pszPath) + 1, '.');
    return dot ? CString(pszPath, static_cast<int>(dot - pszPath)) : CString(pszPath);
}

CString PathJoin(const CString& strDir, const char* pszName)
{
    const int n = strDir.GetLength();
    if (n > 0 && std::strchr(AFX_PATH_SEPARATORS, strDir.GetString()[n - 1]))
        return strDir + pszName;
    const char sep[2] = {AFX_PATH_SEPARATORS[0], 0};
    return strDir + sep + pszName;
}
