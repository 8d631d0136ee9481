// CStrindleCommandLineInfo: the silent switch and the five strings of a replacement run.
#pragma once
#include "CCommandLineInfo.h"

// Which field the next plain parameter fills: 0 the output, 1 input, 2 log, 3 replacement, 4 find.
// One value for the whole process; it is never reset after the walk.
extern int s_nPendingOption;

class CStrindleCommandLineInfo : public CCommandLineInfo
{
public:
    CStrindleCommandLineInfo();
    ~CStrindleCommandLineInfo() override = default;

    // Takes one argument: a flag sets the switch or makes an option wait for its value;
    // a plain parameter fills the waiting option's field, or the output name when none waits.
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;

    BOOL m_bSilent;
    CString m_strOutputFile;
    CString m_strInputFile;
    CString m_strReplaceString;
    CString m_strFindString;
    CString m_strLogFile;
};
