// Where the output's reports go.
#include "OutputReport.h"

namespace {

// None until the program sets one: reports made before that go nowhere.
COutputReport* s_pReport = nullptr;

}   // namespace

void OutputSetReport(COutputReport& rReport)
{
    s_pReport = &rReport;
}

void OutputReportFailure(AfxWhat nWhat, const char* pszFileName, int nOsError, AfxOutcome nOutcome)
{
    if (s_pReport)
        s_pReport->ReportFailure(nWhat, pszFileName, nOsError, nOutcome);
}

void OutputReportBackup(AfxWhat nWhat, const char* pszFileName, const char* pszBackup)
{
    if (s_pReport)
        s_pReport->ReportBackup(nWhat, pszFileName, pszBackup);
}
