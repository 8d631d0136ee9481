// AfxReport for the POSIX backend.
#include "AfxReport.h"

void AfxReportFailure(const char* /*pszWhat*/, const char* /*pszFileName*/, int /*nOsError*/)
{
}

void AfxSetRunResult(int /*nResult*/)
{
}
