// CWinApp: the application object that the process entry runs; there is exactly one.
#pragma once
#include "CCommandLineInfo.h"

class CWnd;

class CWinApp
{
public:
    // Registers this object as the process's application; construct it with static storage.
    CWinApp();
    virtual ~CWinApp();

    // Called once after the framework's own start-up; the application ends after it, whatever it
    // answers (no message loop follows here).
    virtual BOOL InitInstance();
    // Called as the application ends; its value is the process exit status.
    virtual int ExitInstance();
    // Each backend defines OnHelp in its WinApp.cpp, and the Windows backend, which has dialogs,
    // LoadIcon; the rest is in CWinApp.cpp.

    // The framework's Help command: asks the help engine for the active dialog's topic.
    virtual void OnHelp();
    // Called with a command that no window handled; TRUE when the application handled it.
    virtual BOOL OnCmdMsg(UINT nID);

    // Loads icon resource nIDResource at the system's standard icon size; null when there is none.
    HICON LoadIcon(UINT nIDResource) const;

    // Switches on 3-D control styling; nothing is left to do for it on current systems.
    BOOL Enable3dControlsStatic() { return TRUE; }
    // Walks the process arguments into rCmdInfo, one ParseParam call per argument; the system's
    // help and version words set the record's m_bShowHelp and m_bShowVersion instead, and after
    // its end-of-flags word every argument is a plain parameter. Ends with OnArgumentsEnd.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);

    CWnd* m_pMainWnd = nullptr;

    // The process arguments as the entry received them: the bytes typed, or, where the system's
    // arguments are UTF-16, their WTF-8 bytes.
    static int s_argc;
    static char** s_argv;
};

// The application object, or null before it is constructed.
CWinApp* AfxGetApp();
// Runs the application object: InitInstance, then ExitInstance, whose value it returns. There is
// never a message loop between them, whatever InitInstance answers.
int AfxWinMain(int argc, char** argv);
