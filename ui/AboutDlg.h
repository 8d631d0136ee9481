// CAboutDlg: the About box, opened from the usage dialog's system menu.
#pragma once
#include "CDialog.h"
#include "resource.h"

class CAboutDlg : public CDialog
{
public:
    enum {
        IDD = IDD_ABOUTBOX
    };

    CAboutDlg() : CDialog(IDD) {}

protected:
    void DoDataExchange(CDataExchange* pDX) override { CDialog::DoDataExchange(pDX); }
};
