// CDialog for the POSIX backend: a modal dialog is written to standard output as text.
#include "CDialog.h"
#include "CWinApp.h"
#include "TextResources.h"
#include <cstdio>
#include <string>

namespace {

const afx::TextDialog* FindTemplate(UINT nID)
{
    for (const afx::TextDialog& d : afx::g_textDialogs)
        if (d.nID == nID)
            return &d;
    return nullptr;
}

// The caption, a blank line, then each text control's text on lines of its own.
std::string Render(const afx::TextDialog& dlg)
{
    std::string text = std::string(dlg.pszCaption) + "\n\n";
    for (const afx::TextControl& c : dlg.controls) {
        if (c.kind == afx::ControlKind::LText) {
            text += c.pszText;
            text += '\n';
        }
    }
    return text;
}

} // namespace

INT_PTR CDialog::DoModal()
{
    const afx::TextDialog* pTemplate = FindTemplate(m_nIDTemplate);
    if (!pTemplate)
        return -1;
    m_nModalResult = -1;
    Deliver(WM_INITDIALOG, 0, 0);
    if (m_nModalResult == -1) {
        const std::string text = Render(*pTemplate);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        // Nobody can press a button on text: the dialog is dismissed as soon as it is shown.
        Deliver(WM_COMMAND, IDCANCEL, 0);
    }
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
}
