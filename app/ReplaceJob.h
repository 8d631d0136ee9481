// CReplaceJob: one replacement run from input file to output file, with its run log.
#pragma once
#include "CFile.h"
#include "OutputLog.h"
#include <cstdint>

class COutput;
class CPlatform;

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
        resultDone = 0,             // the output was written and the count logged
        resultInputOpen = 1,        // the input could not be opened; nothing else was done
        resultOutputOpen = 2,       // the output could not be created or could not take its name
        resultInputRead = 3,        // reading the input failed
        resultOutputWrite = 4,      // writing the output failed
        resultNotDurable = 5,       // the output was written, but is not known to be on disk (its
                                    // directory could not be synced); the count logged
        resultStringUnusable = 6,   // the find or replace string is not the system's bytes for what
                                    // was typed (never where arguments are bytes); nothing was opened
    };
    // After a failure the output is as it was, except where it was being written directly (see
    // COutput) and its old content could not be kept aside or put back: then it may be left cut
    // short.

    // A job reports, shows progress and words its failures through platform; without one, through
    // this system's (CPlatform::Get).
    CReplaceJob();
    explicit CReplaceJob(CPlatform& platform);
    virtual ~CReplaceJob() = default;

    // Writes the output file as the input file with every find string replaced by the replacement,
    // logging to the log file when one is named. A log that is the input or the output is refused
    // before anything is written. Returns a Result.
    int Run(CReplaceParams params);

    // The dry run: counts the find string's matches in the input as Run would replace them, and
    // writes, creates and logs nothing. Returns resultDone with nCount, or the input's result
    // (resultInputOpen, resultInputRead).
    int CountMatches(const CString& strInputFile, const CString& strFindString, uint64_t& nCount);

    // Writes the line's bytes to the run log when it is open.
    void LogLine(const CString& strLine);

private:
    // Opens the run log, or refuses it (returning the result) when it is the input or the output.
    int OpenLog(const CReplaceParams& params, const CFile* pInput, const COutput& output);
    void LogHeader(const CReplaceParams& params);
    // Streams the input, from nStart on, through the engine into the output; returns a result
    // other than resultDone when reading or writing fails.
    int Stream(CFile& fileInput, ULONGLONG nStart, COutput& output, const CReplaceParams& params, uint64_t& nCount);
    // Logs the run's parameters and that the string the log calls pszKey cannot be used; opens
    // neither input nor output. Returns resultStringUnusable, or the log's refusal.
    int RefuseString(const CReplaceParams& params, const char* pszKey);
    // Completes the output and logs the run's result: the count, or the output's error line.
    int Complete(COutput& output, const CReplaceParams& params, uint64_t nCount);

    // Says that the input could not be opened (nOsError): refused, where its name leads through a
    // planted symlink.
    void ReportInputNotOpened(const CString& strInputFile, int nOsError);

    CPlatform& m_platform;
    COutputLog m_log;
};
