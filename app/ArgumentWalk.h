// Reading the process arguments into the command-line record, the way each system's users type them.
#pragma once
class CWinApp;
class CStrindleCommandLineInfo;

// Fills rCmdInfo from the process arguments of app. Each system's build compiles one definition:
// on Windows the framework's walk, CWinApp::ParseCommandLine (app/win32/ArgumentWalk.cpp); on
// POSIX systems getopt_long's rules, which also judge whether the command line can run
// (app/posix/Options.cpp).
void AfxParseArguments(CWinApp& app, CStrindleCommandLineInfo& rCmdInfo);
