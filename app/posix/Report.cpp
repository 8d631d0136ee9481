// The program's reports on POSIX (AfxReport.h, AppReport.h): one line on standard error per failure, the usage on the
// console, the run's result as the exit status. The texts are in Messages.cpp, the version line in
// Version.cpp.
#include "AppReport.h"
#include "Messages.h"
#include "Report.h"
#include "Signals.h"
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// What the exit status says about a silent run that cannot start (sysexits' EX_USAGE), and
// about standard output that took not all it was given (EX_IOERR).
constexpr int kUsageError = 64;
constexpr int kOutputError = 74;

int s_nExitStatus = 0;

// Writes all of text to fd; 0, or the error that stopped it.
int WriteAll(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

void WriteText(const std::string& text)
{
    posix::ProgressClear();
    WriteAll(STDERR_FILENO, text);
}

// One line on standard error: the prefix, pszText with %1 and %2 filled in by psz1 and psz2
// (nothing for a null), then strTail.
void WriteLine(const char* pszText, const char* psz1 = nullptr, const char* psz2 = nullptr,
               const std::string& strTail = std::string())
{
    WriteText(posix::g_pszMessagePrefix + posix::FillText(pszText, psz1, psz2) + strTail + "\n");
}

} // namespace

void AfxReportFailure(AfxWhat nWhat, const char* pszFileName, int nOsError, AfxOutcome nOutcome)
{
    std::string tail;
    if (pszFileName)
        tail += std::string(" '") + pszFileName + "'";
    if (nOsError != 0)
        tail += std::string(": ") + std::strerror(nOsError);
    if (const char* pszOutcome = posix::OutcomeText(nOutcome))
        tail += std::string(nOsError != 0 ? "; " : ": ") + pszOutcome;
    WriteLine(posix::WhatText(nWhat), nullptr, nullptr, tail);
}

void AfxReportBackup(AfxWhat nWhat, const char* pszFileName, const char* pszBackup)
{
    WriteLine(posix::WhatText(nWhat), pszFileName, pszBackup);
}

void AfxReportArgument(AfxWhat nWhat, const char* pszArg, const char* pszEarlier)
{
    WriteLine(posix::WhatText(nWhat), pszArg, pszEarlier);
}

void AfxReportUsageError(AfxWhat nWhat)
{
    AfxReportUsageLine(posix::WhatText(nWhat));
}

void AfxReportUsageLine(const char* pszLine)
{
    WriteText(posix::g_pszMessagePrefix + std::string(pszLine) + "\n" + posix::g_pszTryHelp);
    s_nExitStatus = kUsageError;
}

BOOL AfxReportValueMissing(const char* pszFlag)
{
    AfxReportUsageLine(posix::FillText(posix::g_pszValueMissing, pszFlag).c_str());
    return TRUE;
}

// The whole usage is only for --help; a command line that cannot run gets one line.
BOOL AfxShowUsage(BOOL bAsked)
{
    if (bAsked)
        posix::WriteStandardOutput(posix::g_pszUsageText);
    else
        AfxReportUsageLine(posix::g_usageErrors.pszNoMode);
    return TRUE;
}

void posix::WriteStandardOutput(const std::string& text)
{
    if (const int err = WriteAll(STDOUT_FILENO, text)) {
        WriteLine(posix::g_pszCannotWriteStream, "standard output", nullptr, std::string(": ") + std::strerror(err));
        s_nExitStatus = kOutputError;
    }
}

void AfxSetRunResult(int nResult)
{
    s_nExitStatus = nResult;
}

int AfxRunExitStatus()
{
    return s_nExitStatus;
}

void AfxPrepareProcess()
{
    posix::InstallFatalSignalHandlers();
}
