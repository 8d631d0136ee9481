// CStrindleApp: chooses between the silent replacement run and the usage dialog.
#pragma once
#include "CWinApp.h"
#include "StrindleCommandLineInfo.h"
class CPlatform;

class CStrindleApp : public CWinApp
{
public:
    CStrindleApp() = default;

    // Reads the command line, runs the replacement or the usage dialog, and always returns
    // FALSE so the application ends.
    BOOL InitInstance() override;
    // The exit status the run returned (CPlatform says what each system's carries).
    int ExitInstance() override;
    // Takes the standard Help command to the framework's help handler.
    BOOL OnCmdMsg(UINT nID) override;

private:
    // Runs what the command line asks for on platform and returns the exit status.
    int Run(CPlatform& platform);
    // The dry run, where the system has one: counts the matches in the input and shows the count;
    // returns the exit status.
    int CountMatches(CPlatform& platform);

    int m_nExitStatus = 0;
};

// The process's application object and command-line record, constructed in that order.
extern CStrindleApp theApp;
extern CStrindleCommandLineInfo cmdInfo;
