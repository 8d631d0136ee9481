// CDialog: message dispatch and the standard buttons, the same on every system.
#include "CDialog.h"
#include "CWinApp.h"

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/)
{
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

INT_PTR CDialog::Deliver(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Handlers may run nested (a dialog started from a handler), so the request for default
    // handling is kept per delivery.
    const BOOL bOuterPending = m_bDefaultPending;
    m_bDefaultPending = FALSE;
    INT_PTR nResult = DialogProc(uMsg, wParam, lParam);
    if (m_bDefaultPending)
        nResult = FALSE;
    m_bDefaultPending = bOuterPending;
    return nResult;
}

INT_PTR CDialog::DialogProc(UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (uMsg) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND:
        // Codes 0 (a button or menu) and 1 (an accelerator) are commands; others are notifications.
        if (HIWORD(wParam) > 1)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK: OnOK(); return TRUE;
        case IDCANCEL: OnCancel(); return TRUE;
        }
        // Commands the dialog does not know go on to the application.
        if (CWinApp* pApp = AfxGetApp())
            return pApp->OnCmdMsg(LOWORD(wParam));
        return FALSE;
    }
    return FALSE;
}
