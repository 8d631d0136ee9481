// CDialog: a modal dialog made from a dialog template in the program's resources.
#pragma once
#include "CWnd.h"

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;   // TRUE: controls to fields; FALSE: fields to controls
    CWnd* m_pDlgWnd;
};

class CDialog : public CWnd
{
public:
    // A dialog on template nIDTemplate. Without a parent the application's main window, if
    // there is one by then, owns it and stays disabled while it runs.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Creates the dialog and runs it until EndDialog; returns the value given to EndDialog,
    // or -1 when the dialog cannot be created.
    virtual INT_PTR DoModal();
    // Called once the dialog and its controls exist, before it is shown. TRUE lets the system
    // give the keyboard focus to the first tab stop.
    virtual BOOL OnInitDialog();
    // Ends the modal run once the current message has been handled; DoModal returns nResult.
    void EndDialog(int nResult);
    // Moves data between the controls and the fields through DoDataExchange; FALSE when it fails.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Delivers one message to DialogProc for the backend: FALSE means the system's default
    // handling is due, anything else is the dialog procedure's answer.
    INT_PTR Deliver(UINT uMsg, WPARAM wParam, LPARAM lParam);

    UINT m_nIDHelp;   // the dialog's help topic, relative to the dialog topics' base

protected:
    // OK: takes the data from the controls and ends the dialog with IDOK.
    virtual void OnOK();
    // Cancel, Escape and the close box: ends the dialog with IDCANCEL.
    virtual void OnCancel();
    // Moves data between controls and fields; the base moves none.
    virtual void DoDataExchange(CDataExchange* pDX);
    // Called for every message the dialog receives. Returns FALSE for the system's default
    // handling, else TRUE, or the value of a message that answers with one.
    virtual INT_PTR DialogProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
};
