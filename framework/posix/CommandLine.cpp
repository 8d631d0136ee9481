// The argument walk's reading of one argument on POSIX systems: '-' marks a flag and '/' starts
// a path; -h, --help and -? ask for the usage, --version for the version line.
#include "CCommandLineInfo.h"
#include <cstring>

AfxArgumentKind AfxClassifyArgument(const char* pszArg, const char** ppszName)
{
    if (pszArg[0] != '-')
        return afxPlainParameter;
    if (std::strcmp(pszArg, "-h") == 0 || std::strcmp(pszArg, "--help") == 0 || std::strcmp(pszArg, "-?") == 0)
        return afxHelpRequest;
    if (std::strcmp(pszArg, "--version") == 0)
        return afxVersionRequest;
    *ppszName = pszArg + 1;
    return afxFlag;
}
