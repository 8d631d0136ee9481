// The argument walk's reading of one argument on Windows: '-' or '/' marks a flag.
#include "CCommandLineInfo.h"

AfxArgumentKind AfxClassifyArgument(const char* pszArg, const char** ppszName)
{
    if (pszArg[0] != '-' && pszArg[0] != '/')
        return afxPlainParameter;
    *ppszName = pszArg + 1;
    return afxFlag;
}
