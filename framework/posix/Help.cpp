// CWinApp::OnHelp for the POSIX backend: there is no help engine to ask.
#include "CWinApp.h"

void CWinApp::OnHelp()
{
}
