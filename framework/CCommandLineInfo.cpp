// CCommandLineInfo: the base record's own handling of a parameter.
#include "CCommandLineInfo.h"

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL /*bLast*/)
{
    if (bFlag)
        OnUnknownFlag(pszParam);
    else if (m_strFileName.IsEmpty())
        m_strFileName = pszParam;
}
