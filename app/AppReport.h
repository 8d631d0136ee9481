// AppReport: the program's own reports beyond the output's (AfxReport.h): the command line, the
// usage, the version, the run's result and the progress of reading. Each system's build compiles
// one definition of them, app/posix or app/win32.
#pragma once
#include "AfxReport.h"

// Reports a surprise in the command line that the run goes on after: nWhat about the argument
// pszArg, where pszEarlier is the value it displaces (may be null).
void AfxReportArgument(AfxWhat nWhat, const char* pszArg, const char* pszEarlier = nullptr);

// Reports a command line that cannot start a run (a silent run naming no input or no output),
// and makes that the run's result where the exit status carries it.
void AfxReportUsageError(AfxWhat nWhat);

// Reports why the command line cannot run, one line that the system's reading of the arguments
// wrote (CStrindleCommandLineInfo::m_strUsageError), and makes the usage error the run's result.
void AfxReportUsageLine(const char* pszLine);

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

// Writes the program's version where the system has a console.
void AfxShowVersion();

// Writes a dry run's count of matches where the system has a console.
void AfxShowCount(unsigned long long nCount);

class CFile;
// The progress of reading the input, where the system shows one (on POSIX, a line on a terminal):
// AfxProgressStart once every file of the run is open, before the input's first read;
// AfxProgressRead with the count of each read; AfxProgressEnd when reading is over, which erases
// what shows.
void AfxProgressStart(const CFile& input);
void AfxProgressRead(UINT nBytes);
void AfxProgressEnd();

// The process exit status the run asked for: its result code, the usage error, or 0; always 0
// where the exit status carries no result.
int AfxRunExitStatus();

// Readies the process for a run where the system needs it: on POSIX, the handlers of the signals
// that would end it.
void AfxPrepareProcess();
