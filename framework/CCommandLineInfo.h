// CCommandLineInfo: the record that CWinApp::ParseCommandLine fills, one ParseParam call per argument.
#pragma once
#include "CString.h"

class CCommandLineInfo
{
public:
    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;

    // Called once per argument in order: bFlag when it began with '-' or '/' (that character
    // stripped from pszParam), bLast for the last argument. The base keeps the first plain
    // parameter as a file name and nothing else.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    CString m_strFileName;
};
