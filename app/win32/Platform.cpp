// The program on Windows: the run log is the only report, the usage is the usage dialog, the
// version is the About box's, there is no console (so no progress line and no dry run), a missing
// value leaves its option as it was, and the exit status is always 0. Every call that has
// nothing to do here says so by its empty body.
#include "Platform.h"
#include "CWinApp.h"
#include "StrindleCommandLineInfo.h"
#include "StrindleDlg.h"

namespace {

class CWindowsPlatform final : public CPlatform
{
public:
    void PrepareProcess() override {}

    // The framework's walk: one ParseParam call per argument.
    void ParseArguments(CWinApp& app, CStrindleCommandLineInfo& rCmdInfo) override { app.ParseCommandLine(rCmdInfo); }

    void ReportFailure(AfxWhat, const char*, int, AfxOutcome) override {}
    void ReportBackup(AfxWhat, const char*, const char*) override {}
    void ReportArgument(AfxWhat, const char*, const char*) override {}
    int ReportUsageLine(const char*) override { return 0; }
    int ReportUsageError(AfxWhat) override { return 0; }
    std::optional<int> ReportValueMissing(const char*) override { return std::nullopt; }

    // The usage dialog, modal, as the application's main window.
    int ShowUsage(CWinApp& app, BOOL /*bAsked*/) override
    {
        CStrindleDlg dlg;
        app.m_pMainWnd = &dlg;
        dlg.DoModal();
        return 0;
    }

    int ShowVersion() override { return 0; }
    int ShowCount(uint64_t) override { return 0; }
    void ProgressStart(const CFile&) override {}
    void ProgressRead(UINT) override {}
    void ProgressEnd() override {}
    int ExitStatus(int) override { return 0; }
};

}   // namespace

CPlatform& CPlatform::Get()
{
    static CWindowsPlatform s_platform;
    return s_platform;
}
