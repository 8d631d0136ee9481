// CStrindleCommandLineInfo: the silent switch and the five strings of a replacement run.
#pragma once
#include "CCommandLineInfo.h"

// The values of s_nPendingOption: which field the next plain parameter fills. The numbers are fixed.
enum PendingOption {
    pendingNone = 0,      // no option waits: the output name
    pendingInput = 1,     // -i
    pendingLog = 2,       // -l
    pendingReplace = 3,   // -r
    pendingFind = 4,      // -f
};

// The option waiting for its value, a PendingOption. One value for the whole process; it is never
// reset after the walk.
extern int s_nPendingOption;

class CStrindleCommandLineInfo : public CCommandLineInfo
{
public:
    CStrindleCommandLineInfo();
    ~CStrindleCommandLineInfo() override = default;

    // Takes one argument: a flag sets the switch or makes an option wait for its value;
    // a plain parameter fills the waiting option's field, or the output name when none waits.
    void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;
    // Notes an option still waiting for its value as one that got none.
    void OnArgumentsEnd() override;
    // Reports the flag as ignored.
    void OnUnknownFlag(const char* pszFlag) override;
    // Notes that the option flag named pszName ("f") got no value: another flag took its place,
    // or the arguments ended while it waited. Only the first is kept, spelled as the usage spells
    // it; whether it matters is the system's choice (see CPlatform::ReportValueMissing).
    void OnValueMissing(const char* pszName);

private:
    // Makes option wait for its value (pendingNone: none waits); an option that was waiting gets
    // none.
    void Await(int option);
    // The field a plain parameter fills while option waits.
    CString& FieldFor(int option);

public:
    BOOL m_bSilent;
    CString m_strOutputFile;
    CString m_strInputFile;
    CString m_strReplaceString;
    CString m_strFindString;
    CString m_strLogFile;
    CString m_strValueMissing;   // the first option flag that got no value ("-f"), empty when none
    // What the POSIX build's getopt_long reading adds (app/posix/Options.cpp); the walk above
    // leaves them as they start.
    BOOL m_bDryRun = FALSE;    // -n: count the matches, touch no file
    CString m_strUsageError;   // why the command line cannot run, in one line; empty when it can
};
