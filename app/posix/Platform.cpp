// The program on POSIX: one line on standard error per report (the texts are in Messages.cpp), the
// usage, the version and a dry run's count on the console, the progress line (Progress.cpp), and
// the run's result as the exit status.
#include "Platform.h"
#include "CWinApp.h"
#include "Messages.h"
#include "Options.h"
#include "Signals.h"
#include "Report.h"
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// What the exit status says about a command line that cannot run (sysexits' EX_USAGE), and
// about standard output that took not all it was given (EX_IOERR).
constexpr int kUsageError = 64;
constexpr int kOutputError = 74;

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

class CPosixPlatform final : public CPlatform
{
public:
    // The line the signal service says while the write into the output holds a signal, named as
    // soon as the program has a platform (a job run alone included).
    CPosixPlatform() { posix::SayOnHeldSignal(posix::g_pszFinishingWrite); }

    void PrepareProcess() override { posix::InstallFatalSignalHandlers(); }

    void ParseArguments(CWinApp& /*app*/, CStrindleCommandLineInfo& rCmdInfo) override
    {
        posix::ParseOptions(CWinApp::s_argc, CWinApp::s_argv, rCmdInfo);
    }

    void ReportFailure(AfxWhat nWhat, const char* pszFileName, int nOsError, AfxOutcome nOutcome) override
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

    void ReportBackup(AfxWhat nWhat, const char* pszFileName, const char* pszBackup) override
    {
        WriteLine(posix::WhatText(nWhat), pszFileName, pszBackup);
    }

    void ReportArgument(AfxWhat nWhat, const char* pszArg, const char* pszEarlier) override
    {
        WriteLine(posix::WhatText(nWhat), pszArg, pszEarlier);
    }

    int ReportUsageLine(const char* pszLine) override
    {
        WriteText(posix::g_pszMessagePrefix + std::string(pszLine) + "\n" + posix::g_pszTryHelp);
        return kUsageError;
    }

    int ReportUsageError(AfxWhat nWhat) override { return ReportUsageLine(posix::WhatText(nWhat)); }

    std::optional<int> ReportValueMissing(const char* pszFlag) override
    {
        return ReportUsageLine(posix::FillText(posix::g_pszValueMissing, pszFlag).c_str());
    }

    // The whole usage is only for --help; a command line that cannot run gets one line.
    int ShowUsage(CWinApp& /*app*/, BOOL bAsked) override
    {
        if (bAsked)
            return posix::WriteStandardOutput(posix::g_pszUsageText);
        return ReportUsageLine(posix::g_usageErrors.pszNoMode);
    }

    int ShowVersion() override { return posix::ShowVersion(); }
    int ShowCount(uint64_t nCount) override { return posix::ShowCount(nCount); }

    void ProgressStart(const CFile& input) override { posix::ProgressStart(input); }
    void ProgressRead(UINT nBytes) override { posix::ProgressRead(nBytes); }
    void ProgressEnd() override { posix::ProgressEnd(); }

    int ExitStatus(int nResult) override { return nResult; }
};

}   // namespace

CPlatform& CPlatform::Get()
{
    static CPosixPlatform s_platform;
    return s_platform;
}

int posix::WriteStandardOutput(const std::string& text)
{
    if (const int err = WriteAll(STDOUT_FILENO, text)) {
        WriteLine(posix::g_pszCannotWriteStream, "standard output", nullptr, std::string(": ") + std::strerror(err));
        return kOutputError;
    }
    return kOutputWritten;
}
