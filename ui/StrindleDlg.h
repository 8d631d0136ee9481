// CStrindleDlg: the usage dialog, the program's main window in an interactive run.
#pragma once
#include "CDialog.h"
#include "resource.h"

class CStrindleDlg : public CDialog
{
public:
    enum {
        IDD = IDD_STRINDLE_DIALOG
    };

    // Loads the application icon; the window comes with DoModal.
    explicit CStrindleDlg(CWnd* pParent = nullptr);

    // Adds the About entry to the system menu and sets the window's icons.
    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    INT_PTR DialogProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    // WM_SYSCOMMAND: the About entry opens the About box; every other command as usual.
    void OnSysCommand(UINT nID, LPARAM lParam);
    // WM_PAINT: while minimised, the icon centred in the client area; otherwise as usual.
    void OnPaint();
    // WM_QUERYDRAGICON: the cursor shown while the minimised dialog is dragged.
    HCURSOR OnQueryDragIcon();

    HICON m_hIcon;
};
