// AfxReport for the POSIX backend: one line on standard error per failure, the run's result as
// the exit status.
#include "AfxReport.h"
#include "Report.h"
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// What the exit status says about a silent run that cannot start (sysexits' EX_USAGE).
constexpr int kUsageError = 64;

int s_nExitStatus = 0;

void WriteLine(const std::string& line)
{
    posix::ProgressClear();
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

} // namespace

void AfxReportFailure(const char* pszWhat, const char* pszFileName, int nOsError, const char* pszOutcome)
{
    std::string line = std::string("strindle: ") + pszWhat;
    if (pszFileName)
        line += std::string(" '") + pszFileName + "'";
    if (nOsError != 0)
        line += std::string(": ") + std::strerror(nOsError);
    if (pszOutcome)
        line += std::string(nOsError != 0 ? "; " : ": ") + pszOutcome;
    WriteLine(line + "\n");
}

void AfxReportUsageError(const char* pszWhat)
{
    WriteLine(std::string("strindle: ") + pszWhat + "\n");
    s_nExitStatus = kUsageError;
}

BOOL AfxReportValueMissing(const char* pszFlag)
{
    AfxReportUsageError((std::string("option ") + pszFlag + " needs a value").c_str());
    return TRUE;
}

void posix::ReportUsage(const char* pszUsage)
{
    WriteLine(pszUsage);
    s_nExitStatus = kUsageError;
}

void AfxSetRunResult(int nResult)
{
    s_nExitStatus = nResult;
}

int posix::RunExitStatus()
{
    return s_nExitStatus;
}
