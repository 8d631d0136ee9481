// The usage dialog's own logic, run on the text backend: which system commands open the About box.
#include "CWinApp.h"
#include "StrindleDlg.h"
#include "texts.h"
#include <gtest/gtest.h>

namespace {

// The dialog loads its icon through the application object.
CWinApp s_app;

const char kAboutText[] = STR_ABOUT_CAPTION "\n\n" STR_ABOUT_VERSION "\n" STR_ABOUT_COPYRIGHT "\n";

struct SysCommandCase
{
    UINT nID;
    bool bOpensAbout;
};

class SystemCommand : public testing::TestWithParam<SysCommandCase> {};

TEST_P(SystemCommand, OpensAboutOnlyForItsEntry)
{
    CStrindleDlg dlg;
    testing::internal::CaptureStdout();
    const INT_PTR nResult = dlg.Deliver(WM_SYSCOMMAND, GetParam().nID, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, GetParam().bOpensAbout ? kAboutText : "");
    // Commands other than the About entry are left to the system's default handling.
    EXPECT_EQ(nResult != FALSE, GetParam().bOpensAbout);
}

INSTANTIATE_TEST_SUITE_P(Table, SystemCommand, testing::Values(
    SysCommandCase{0x0010, true}, SysCommandCase{0x0013, true}, SysCommandCase{0x001F, true},
    SysCommandCase{0x0000, false}, SysCommandCase{0x000F, false}, SysCommandCase{0x0020, false},
    SysCommandCase{0x0110, false}, SysCommandCase{0xF060, false}, SysCommandCase{0xF020, false},
    SysCommandCase{0xF010 | 0x0010, false}));

TEST(UsageDialog, RunsAsMainWindowUntilDismissed)
{
    // The application of this test alone, whatever others constructed and destroyed before it.
    CWinApp app;
    CStrindleDlg dlg;
    app.m_pMainWnd = &dlg;
    testing::internal::CaptureStdout();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 10), "Strindle\n\n");
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

} // namespace
