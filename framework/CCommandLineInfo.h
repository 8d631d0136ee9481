// CCommandLineInfo: the record that CWinApp::ParseCommandLine fills, one ParseParam call per argument.
#pragma once
#include "CString.h"

class CCommandLineInfo
{
public:
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;

    // Called once per argument in order: bFlag when it began with a flag mark (stripped from
    // pszParam; which characters mark a flag is the system's choice, see AfxClassifyArgument),
    // bLast for the last argument. The base keeps the first plain parameter as a file name and
    // hands a flag to OnUnknownFlag.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);
    // Called by the base ParseParam with a flag (pszFlag, without its mark) that no record took;
    // the flag is ignored. The base says nothing.
    virtual void OnUnknownFlag(const char* /*pszFlag*/) {}
    // Called once after the last argument (and with none at all), so that a record can settle
    // what is still open. The base has nothing open.
    virtual void OnArgumentsEnd() {}

    CString m_strFileName;
    BOOL m_bShowHelp = FALSE;      // the system's help request was on the command line
    BOOL m_bShowVersion = FALSE;   // the system's version request was on the command line
};

// How the system reads one argument.
enum AfxArgumentKind {
    afxPlainParameter,   // a value or a file name
    afxFlag,             // a flag; its name follows the mark
    afxHelpRequest,      // asks for the usage, where the system has such a word
    afxVersionRequest,   // asks for the version line, where the system has such a word
    afxEndOfFlags,       // every later argument is a plain parameter, where the system has such a word
};
// Classifies pszArg for the argument walk; for a flag, *ppszName points just past its mark.
// Each backend defines it in its WinApp.cpp, with its system's conventions.
AfxArgumentKind AfxClassifyArgument(const char* pszArg, const char** ppszName);
// The mark with which the program's usage spells a flag.
extern const char* const afxFlagMark;
