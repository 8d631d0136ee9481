// COutputLog: the run log, written plainly (created, or cut to nothing) through the same
// race-free lookup as the output, and never over the input or the output.
#pragma once
#include "CFile.h"
#include "OutputReport.h"

class COutput;

class COutputLog
{
public:
    // Everything said about the log goes to report, which outlives it.
    explicit COutputLog(COutputReport& report) : m_report(report) {}

    enum Refusal {
        refusedNone,
        refusedInput,    // the log is the input: the run reads and writes nothing
        refusedOutput,   // the log is the output: the run writes nothing
    };

    // Opens pszName for the run's lines; where it is empty, there is no log. A log that is the
    // input (pInput, the open input, or where it could not be opened, the file pszInput leads to)
    // or the output (what output's name leads to) would destroy it before it is read or written:
    // it is refused, said, and nothing is opened. A terminal or /dev/null may be both log and
    // output. A log that cannot be opened for another reason is said, and the run goes on without
    // one.
    Refusal Open(const char* pszName, const char* pszInput, const CFile* pInput, const COutput& output);
    // Writes the line's bytes where the log is open. A failed write is said once, and the run it
    // reports on goes on.
    void Write(const CString& strLine);

private:
    COutputReport& m_report;
    CFile m_file;
    BOOL m_bOpen = FALSE;
    BOOL m_bFailed = FALSE;   // a write failed, which was said
};
