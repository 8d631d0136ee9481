// AfxReport for the Win32 backend: the run log is the only report, and the exit status stays 0.
#include "AfxReport.h"

void AfxReportFailure(const char* /*pszWhat*/, const char* /*pszFileName*/, int /*nOsError*/, const char* /*pszOutcome*/)
{
}

void AfxReportUsageError(const char* /*pszWhat*/)
{
}

// A missing value leaves its option as it was, and the run goes on.
BOOL AfxReportValueMissing(const char* /*pszFlag*/)
{
    return FALSE;
}

// The usage is the usage dialog's.
BOOL AfxShowUsage(BOOL /*bAsked*/)
{
    return FALSE;
}

void AfxSetRunResult(int /*nResult*/)
{
}

void AfxShowVersion()
{
}
