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
    // reports an unknown flag as ignored.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);
    // Called once after the last argument (and with none at all), so that a record can settle
    // what is still open. The base has nothing open.
    virtual void OnArgumentsEnd() {}
    // Notes that the option flag named pszName ("f") got no value: another flag took its place,
    // or the arguments ended while it waited. Only the first is kept, spelled as the usage spells
    // it; whether it matters is the system's choice (see AfxReportValueMissing).
    void OnValueMissing(const char* pszName);

    CString m_strFileName;
    CString m_strValueMissing;     // the first option flag that got no value ("-f"), empty when none
    BOOL m_bShowHelp = FALSE;      // the system's help request was on the command line
    BOOL m_bShowVersion = FALSE;   // the system's version request was on the command line
};

// How the system reads one argument.
enum AfxArgumentKind {
    afxPlainParameter,    // a value or a file name
    afxFlag,              // a flag; its name follows the mark
    afxHelpRequest,       // asks for the usage, where the system has such a word
    afxVersionRequest,    // asks for the version line, where the system has such a word
    afxEndOfFlags,        // every later argument is a plain parameter, where the system has such a word
};
// Classifies pszArg for the argument walk; for a flag, *ppszName points just past its mark.
// Each backend defines it in its WinApp.cpp, with its system's conventions.
AfxArgumentKind AfxClassifyArgument(const char* pszArg, const char** ppszName);
// The mark with which the program's usage spells a flag.
extern const char* const afxFlagMark;
