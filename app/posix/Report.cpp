// The program's reports on POSIX (AfxReport.h, AppReport.h): one line on standard error per failure, the usage on the
// console, the run's result as the exit status. The texts are in Messages.cpp, the version line in
// Version.cpp.
#include "AppReport.h"
#include "Messages.h"
#include "Report.h"
#include "Signals.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// What the exit status says about a silent run that cannot start (sysexits' EX_USAGE).
constexpr int kUsageError = 64;

int s_nExitStatus = 0;

void WriteText(const std::string& text)
{
    posix::ProgressClear();
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// One line on standard error: the prefix, pszText with %1 and %2 filled in by psz1 and psz2
// (nothing for a null), then strTail.
void WriteLine(const char* pszText, const char* psz1 = nullptr, const char* psz2 = nullptr,
               const std::string& strTail = std::string())
{
    std::string line = posix::g_pszMessagePrefix;
    for (const char* p = pszText; *p; ++p) {
        const bool bArg = p[0] == '%' && (p[1] == '1' || p[1] == '2');
        if (!bArg) {
            line += *p;
            continue;
        }
        const char* pszArg = p[1] == '1' ? psz1 : psz2;
        line += pszArg ? pszArg : "";
        ++p;
    }
    WriteText(line + strTail + "\n");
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
    WriteLine(posix::WhatText(nWhat));
    s_nExitStatus = kUsageError;
}

BOOL AfxReportValueMissing(const char* pszFlag)
{
    WriteLine(posix::g_pszValueMissing, pszFlag);
    s_nExitStatus = kUsageError;
    return TRUE;
}

BOOL AfxShowUsage(BOOL bAsked)
{
    if (bAsked) {
        std::fwrite(posix::g_pszUsageText, 1, std::strlen(posix::g_pszUsageText), stdout);
        std::fflush(stdout);
    } else {
        WriteText(posix::g_pszUsageText);
        s_nExitStatus = kUsageError;
    }
    return TRUE;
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
