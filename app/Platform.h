// CPlatform: what the program does differently on each system, as one object (the reports, the
// messages, the usage, the version, a dry run's count, the progress of reading and the exit
// status). Each system's build compiles one implementation, app/posix/Platform.cpp or
// app/win32/Platform.cpp, chosen by CMake. The application asks CPlatform::Get() for it and hands
// it to the job it runs, which hands it, as the output's report, to the files it writes.
#pragma once
#include "OutputReport.h"
#include "afxplatform.h"
#include <cstdint>
#include <optional>
class CFile;
class CWinApp;
class CStrindleCommandLineInfo;

class CPlatform : public COutputReport
{
public:
    // The implementation for the system this build runs on.
    static CPlatform& Get();

    // Readies the process for a run: on POSIX, the handlers of the signals that would end it.
    virtual void PrepareProcess() = 0;

    // Fills rCmdInfo from the process arguments of app, the way the system's users type them: on
    // Windows the framework's walk, CWinApp::ParseCommandLine; on POSIX getopt_long's rules, which
    // also judge whether the command line can run.
    virtual void ParseArguments(CWinApp& app, CStrindleCommandLineInfo& rCmdInfo) = 0;

    // Reports a surprise in the command line that the run goes on after: nWhat about the argument
    // pszArg, where pszEarlier is the value it displaces (may be null).
    virtual void ReportArgument(AfxWhat nWhat, const char* pszArg, const char* pszEarlier = nullptr) = 0;

    // Reports why the command line cannot run, in one line that the system's reading of the
    // arguments wrote (CStrindleCommandLineInfo::m_strUsageError), or nWhat; returns the exit status.
    virtual int ReportUsageLine(const char* pszLine) = 0;
    virtual int ReportUsageError(AfxWhat nWhat) = 0;

    // Reports an option flag that got no value (pszFlag as "-f"). The exit status where the
    // system's conventions make that a usage error; none where it runs the command line as it
    // stands, the option keeping the value it had.
    virtual std::optional<int> ReportValueMissing(const char* pszFlag) = 0;

    // Shows the program's usage: asked for (bAsked, -h) or as the answer to a command line that
    // starts no run. Returns the exit status.
    virtual int ShowUsage(CWinApp& app, BOOL bAsked) = 0;
    // Shows the program's version, and a dry run's count of matches; each returns the exit status.
    virtual int ShowVersion() = 0;
    virtual int ShowCount(uint64_t nCount) = 0;

    // The progress of reading the input: ProgressStart once every file of the run is open, before
    // the input's first read; ProgressRead with the count of each read; ProgressEnd when reading
    // is over, which erases what shows.
    virtual void ProgressStart(const CFile& input) = 0;
    virtual void ProgressRead(UINT nBytes) = 0;
    virtual void ProgressEnd() = 0;

    // The process exit status of a run whose result code is nResult (0 done, 1..4 as
    // CReplaceJob's results).
    virtual int ExitStatus(int nResult) = 0;

protected:
    ~CPlatform() = default;
};
