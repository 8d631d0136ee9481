// CReplaceJob: one replacement run from input file to output file, with its run log.
#pragma once
#include "CFile.h"

// The five strings of one run, by name, in the order the run log lists them. Fill it with
// designated initializers, so that two strings cannot trade places unnoticed.
struct CReplaceParams
{
    CString strInputFile;
    CString strOutputFile;
    CString strReplaceString;
    CString strFindString;
    CString strLogFile;   // empty: no run log
};

class CReplaceJob
{
public:
    // The result codes of Run.
    enum Result {
        resultDone = 0,         // the output was written and the count logged
        resultInputOpen = 1,    // the input could not be opened; nothing else was done
        resultOutputOpen = 2,   // the output could not be created or could not take its name
        resultInputRead = 3,    // reading the input failed; the output is untouched
        resultOutputWrite = 4,  // writing the output failed; the output is untouched
    };

    CReplaceJob() = default;
    // Closes the run log when it is open.
    virtual ~CReplaceJob();

    // Writes the output file as the input file with every find string replaced by the replacement,
    // logging to the log file when one is named. The output changes only when the run succeeds.
    int Run(CReplaceParams params);

    // Writes the line's bytes to the run log when it is open.
    void LogLine(const CString& strLine);

private:
    BOOL m_bLogOpen = FALSE;
    CFile m_fileLog;
};
