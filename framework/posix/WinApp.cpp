// CWinApp's system-dependent members for the POSIX backend: the argument walk's reading of an
// argument, and help (there is none). The Linux program reads its own arguments as getopt_long
// does (app/posix/Options.cpp); this reading keeps the framework's walk whole on POSIX for its
// other users (the command-line table and its fuzzer run the record's ParseParam through it).
#include "CWinApp.h"
#include <cstring>

const char* const afxFlagMark = "-";

// '-' marks a flag and '/' starts a path; -h, --help and -? ask for the usage, --version for the
// version line, and -- ends the flags.
AfxArgumentKind AfxClassifyArgument(const char* pszArg, const char** ppszName)
{
    if (pszArg[0] != '-')
        return afxPlainParameter;
    if (std::strcmp(pszArg, "--") == 0)
        return afxEndOfFlags;
    if (std::strcmp(pszArg, "-h") == 0 || std::strcmp(pszArg, "--help") == 0 || std::strcmp(pszArg, "-?") == 0)
        return afxHelpRequest;
    if (std::strcmp(pszArg, "--version") == 0)
        return afxVersionRequest;
    *ppszName = pszArg + 1;
    return afxFlag;
}

// There is no help engine to ask.
void CWinApp::OnHelp()
{
}
