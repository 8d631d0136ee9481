// AfxReport: what a run tells its user beyond the run log, where the system has a place for it.
#pragma once
#include "CString.h"

// Reports one failure or surprise of the run: pszWhat says what failed ("cannot open input"),
// pszFileName the file as the user named it (may be null), nOsError the system's error code
// (0 when there is none). Where the system shows nothing, this does nothing.
void AfxReportFailure(const char* pszWhat, const char* pszFileName, int nOsError);

// Records the result code of the run (0 done, 1..4 as CReplaceJob's results), for the systems
// whose exit status carries it.
void AfxSetRunResult(int nResult);
