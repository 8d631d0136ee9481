// The usage dialog's own logic, run as the program runs it: which system commands open the About
// box, and the usage dialog as the main window until it is dismissed. Each dialog that appears is
// noted by its caption and cancelled at once, from a timer that runs inside its modal loop.
// Dialogs need a display: under Wine without one (the unit tables' own run) these cases say they
// were skipped, and scripts/phases/25-gui.sh runs them again on a virtual display.
#include "CWinApp.h"
#include "StrindleDlg.h"
#include "texts.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The dialog loads its icon through the application object.
CWinApp s_app;

std::vector<std::string> s_shown;   // the caption of each dialog cancelled, in order

BOOL CALLBACK CancelDialog(HWND hWnd, LPARAM /*lParam*/)
{
    char cls[16] = {}, caption[128] = {};
    ::GetClassNameA(hWnd, cls, sizeof cls);
    if (std::string(cls) != "#32770" || !::IsWindowVisible(hWnd) || !::IsWindowEnabled(hWnd))
        return TRUE;   // not a dialog, or one that waits for the dialog it owns
    ::GetWindowTextA(hWnd, caption, sizeof caption);
    s_shown.push_back(caption);
    ::SendMessageA(hWnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

void CALLBACK CancelShownDialogs(HWND, UINT, UINT_PTR, DWORD)
{
    ::EnumThreadWindows(::GetCurrentThreadId(), CancelDialog, 0);
}

// Cancels every dialog of this thread that shows while it lives.
class DialogCanceller
{
public:
    DialogCanceller() : m_nTimer(::SetTimer(nullptr, 0, 20, CancelShownDialogs)) { s_shown.clear(); }
    ~DialogCanceller()
    {
        ::KillTimer(nullptr, m_nTimer);
        // A main window that closes ends the message loop: its quit message is not for the next test.
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

private:
    UINT_PTR m_nTimer;
};

// TRUE when this process can create a window at all.
bool CanCreateWindows()
{
    const HWND hWnd = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!hWnd)
        return false;
    ::DestroyWindow(hWnd);
    return true;
}

#define SKIP_WITHOUT_DISPLAY()                                                                                         \
    if (!CanCreateWindows())                                                                                           \
    GTEST_SKIP() << "no window can be created here (no display); 25-gui.sh runs this on one"

struct SysCommandCase
{
    UINT nID;
    bool bOpensAbout;
};

class SystemCommand : public testing::TestWithParam<SysCommandCase>
{};

TEST_P(SystemCommand, OpensAboutOnlyForItsEntry)
{
    SKIP_WITHOUT_DISPLAY();
    CStrindleDlg dlg;
    DialogCanceller canceller;
    const INT_PTR nResult = dlg.Deliver(WM_SYSCOMMAND, GetParam().nID, 0);
    EXPECT_EQ(s_shown,
              GetParam().bOpensAbout ? std::vector<std::string>{STR_ABOUT_CAPTION} : std::vector<std::string>{});
    // Commands other than the About entry are left to the system's default handling.
    EXPECT_EQ(nResult != FALSE, GetParam().bOpensAbout);
}

INSTANTIATE_TEST_SUITE_P(Table, SystemCommand,
                         testing::Values(SysCommandCase{0x0010, true}, SysCommandCase{0x0013, true},
                                         SysCommandCase{0x001F, true}, SysCommandCase{0x0000, false},
                                         SysCommandCase{0x000F, false}, SysCommandCase{0x0020, false},
                                         SysCommandCase{0x0110, false}, SysCommandCase{0xF060, false},
                                         SysCommandCase{0xF020, false}, SysCommandCase{0xF010 | 0x0010, false}));

TEST(UsageDialog, RunsAsMainWindowUntilDismissed)
{
    SKIP_WITHOUT_DISPLAY();
    // The application of this test alone, whatever others constructed and destroyed before it.
    CWinApp app;
    CStrindleDlg dlg;
    app.m_pMainWnd = &dlg;
    DialogCanceller canceller;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(s_shown, std::vector<std::string>{STR_USAGE_CAPTION});
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}   // namespace
