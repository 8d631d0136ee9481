// CStrindleCommandLineInfo: the option state machine.
#include "StrindleCommandLineInfo.h"
#include "AfxReport.h"

int s_nPendingOption = 0;

CStrindleCommandLineInfo::CStrindleCommandLineInfo()
    : m_bSilent(FALSE)
{
}

void CStrindleCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (!bFlag) {
        CString* const fields[] = {&m_strOutputFile, &m_strInputFile, &m_strLogFile,
                                   &m_strReplaceString, &m_strFindString};
        if (s_nPendingOption == 0 && !m_strOutputFile.IsEmpty() && !(m_strOutputFile == CString(pszParam)))
            AfxReportFailure("the earlier output name '" + m_strOutputFile + "' is replaced by", pszParam, 0);
        *fields[s_nPendingOption] = pszParam;
        s_nPendingOption = 0;
        return;
    }
    const CString strFlag(pszParam);
    if (strFlag.CompareNoCase("s") == 0) {
        m_bSilent = TRUE;
        s_nPendingOption = 0;
    } else if (strFlag.CompareNoCase("i") == 0) {
        s_nPendingOption = 1;
    } else if (strFlag.CompareNoCase("l") == 0) {
        s_nPendingOption = 2;
    } else if (strFlag.CompareNoCase("r") == 0) {
        s_nPendingOption = 3;
    } else if (strFlag.CompareNoCase("f") == 0) {
        s_nPendingOption = 4;
    } else if (strFlag.CompareNoCase("RegServer") == 0) {
        // Accepted and ignored.
    } else {
        CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
    }
}
