// The interactive run: the usage dialog as the application's main window.
#pragma once
class CWinApp;

// Shows the usage dialog modally as pApp's main window until the user closes it.
void RunUsageDialog(CWinApp& app);
