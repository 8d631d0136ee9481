// Showing the program's usage: on the console where the system has one, else as the usage dialog.
#pragma once
#include "afxplatform.h"
class CWinApp;

// Shows the usage for app: asked for (bAsked, -h) or as the answer to a command line that starts
// no run. Each system's build compiles one definition: app/posix/ConsoleUsage.cpp or app/win32/UsageRun.cpp.
void ShowUsage(CWinApp& app, BOOL bAsked);
