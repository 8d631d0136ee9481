// AfxReport: what a run tells its user beyond the run log, where the system has a place for it.
#pragma once
#include "CString.h"

// Reports one failure or surprise of the run: pszWhat says what failed ("cannot open input"),
// pszFileName the file as the user named it (may be null), nOsError the system's error code
// (0 when there is none), pszOutcome what the run does about it ("output unchanged"; may be
// null). Where the system has a console, this is one line on standard error:
// "strindle: " pszWhat " 'NAME': REASON; OUTCOME", each part only when given. Where the system
// shows nothing, this does nothing.
void AfxReportFailure(const char* pszWhat, const char* pszFileName, int nOsError,
                      const char* pszOutcome = nullptr);

// Reports a command line that cannot start a run (a silent run naming no input or no output),
// and makes that the run's result where the exit status carries it.
void AfxReportUsageError(const char* pszWhat);

// Reports an option flag that got no value (pszFlag as "-f") where the system's conventions make
// that a usage error: one line, and the usage error becomes the run's result. TRUE when the run
// must not go on; FALSE where the system runs the command line as it stands, the option keeping
// the value it had.
BOOL AfxReportValueMissing(const char* pszFlag);

// Shows the program's usage where the system has a console: on standard output when the user
// asked for it (bAsked), else on standard error as a usage error, which becomes the run's result.
// FALSE where the system has no console, so that the caller shows the usage its own way.
BOOL AfxShowUsage(BOOL bAsked);

// Records the result code of the run (0 done, 1..4 as CReplaceJob's results), for the systems
// whose exit status carries it.
void AfxSetRunResult(int nResult);

// Writes the program's version line, as its About box shows it, where the system has a console.
void AfxShowVersion();
