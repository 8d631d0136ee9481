// The interactive run: the usage dialog, modal, as the application's main window.
#include "UsageRun.h"
#include "CWinApp.h"
#include "StrindleDlg.h"

void RunUsageDialog(CWinApp& app)
{
    CStrindleDlg dlg;
    app.m_pMainWnd = &dlg;
    dlg.DoModal();
}
