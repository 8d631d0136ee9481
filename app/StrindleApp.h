// CStrindleApp: chooses between the silent replacement run and the usage dialog.
#pragma once
#include "CWinApp.h"
#include "StrindleCommandLineInfo.h"

class CStrindleApp : public CWinApp
{
public:
    CStrindleApp() = default;

    // Reads the command line, runs the replacement or the usage dialog, and always returns
    // FALSE so the application ends.
    BOOL InitInstance() override;
    // The run's exit status, where the system's exit status carries it (AfxRunExitStatus).
    int ExitInstance() override;
    // Takes the standard Help command to the framework's help handler.
    BOOL OnCmdMsg(UINT nID) override;

private:
    // The dry run, where the system has one: counts the matches in the input and shows the count.
    void CountMatches();
};

// The process's application object and command-line record, constructed in that order.
extern CStrindleApp theApp;
extern CStrindleCommandLineInfo cmdInfo;
