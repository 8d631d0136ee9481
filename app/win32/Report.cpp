// The program's reports on Windows (AfxReport.h, AppReport.h): the run log is the only report, and the exit status stays 0.
#include "AppReport.h"

void AfxReportFailure(AfxWhat /*nWhat*/, const char* /*pszFileName*/, int /*nOsError*/, AfxOutcome /*nOutcome*/)
{
}

void AfxReportBackup(AfxWhat /*nWhat*/, const char* /*pszFileName*/, const char* /*pszBackup*/)
{
}

void AfxReportArgument(AfxWhat /*nWhat*/, const char* /*pszArg*/, const char* /*pszEarlier*/)
{
}

void AfxReportUsageError(AfxWhat /*nWhat*/)
{
}

// The framework's walk finds no such reason.
void AfxReportUsageLine(const char* /*pszLine*/)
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

// The exit status is always 0.
int AfxRunExitStatus()
{
    return 0;
}

void AfxPrepareProcess()
{
}

// There is no console to show a progress line on.
void AfxProgressStart(const CFile& /*input*/)
{
}

void AfxProgressRead(UINT /*nBytes*/)
{
}

void AfxProgressEnd()
{
}
