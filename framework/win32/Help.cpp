// CWinApp::OnHelp for the Win32 backend.
#include "CWinApp.h"

void CWinApp::OnHelp()
{
}
