// AfxReport for the Win32 backend: the run log is the only report, and the exit status stays 0.
#include "AfxReport.h"

void AfxReportFailure(const char* /*pszWhat*/, const char* /*pszFileName*/, int /*nOsError*/, const char* /*pszOutcome*/)
{
}

void AfxReportUsageError(const char* /*pszWhat*/)
{
}

void AfxSetRunResult(int /*nResult*/)
{
}

void AfxShowVersion()
{
}
