// The interactive run: the usage dialog, modal, as the application's main window.
#include "Usage.h"
#include "AppReport.h"
#include "CWinApp.h"
#include "StrindleDlg.h"

void ShowUsage(CWinApp& app, BOOL bAsked)
{
    // Where the system has no usage of its own to show, the usage dialog is it.
    if (AfxShowUsage(bAsked))
        return;
    CStrindleDlg dlg;
    app.m_pMainWnd = &dlg;
    dlg.DoModal();
}
