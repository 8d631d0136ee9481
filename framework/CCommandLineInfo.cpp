// CCommandLineInfo: the base record's own handling of a parameter.
#include "CCommandLineInfo.h"
#include "AfxReport.h"

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL /*bLast*/)
{
    if (bFlag)
        AfxReportArgument(afxUnknownFlag, pszParam);
    else if (m_strFileName.IsEmpty())
        m_strFileName = pszParam;
}

void CCommandLineInfo::OnValueMissing(const char* pszName)
{
    if (m_strValueMissing.IsEmpty())
        m_strValueMissing = afxFlagMark + CString(pszName);
}
