// The usage dialog and the About box of the running program, checked from outside through the
// system's window calls: captions, styles, controls, the system menu, owners, and how each ends.
//
// Usage: gui_tests PATH\Strindle.exe PATH\gui_probe.dll [GOOGLETEST-FLAGS]
#include "GuiDriver.h"
#include "texts.h"   // the dialogs' texts, as the resource script takes them
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace {

const DWORD kStartMs = 60000;   // a first start under an emulation layer can be slow
const DWORD kWaitMs = 15000;

std::string s_exe;
std::string s_probe;

// A number as the system's headers write styles and commands.
std::string Hex(long long v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%#llx", v);
    return buf;
}

// Style bits that the dialog manager adds to every dialog it creates.
const DWORD kSystemStyle = WS_CLIPSIBLINGS | DS_3DLOOK;
const DWORD kSystemExStyle = WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

struct ExpectedControl
{
    const char* cls;
    int id;             // compared in its low 16 bits: the classic template holds 16-bit ids
    const char* text;   // null: not compared (an icon control's text is the system's business)
    DWORD style;
};

const ExpectedControl kUsageControls[] = {
    {"Button", IDOK, STR_OK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {"Button", IDCANCEL, STR_CANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
    {"Static", -1, STR_USAGE_TEXT1, WS_CHILD | WS_VISIBLE | WS_GROUP},
    {"Static", -1, STR_USAGE_TEXT2, WS_CHILD | WS_VISIBLE | WS_GROUP},
    {"Static", -1, STR_USAGE_TEXT3, WS_CHILD | WS_VISIBLE | WS_GROUP},
};

const ExpectedControl kAboutControls[] = {
    {"Static", -1, nullptr, WS_CHILD | WS_VISIBLE | SS_ICON},
    {"Static", -1, STR_ABOUT_VERSION, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX},
    {"Static", -1, STR_ABOUT_COPYRIGHT, WS_CHILD | WS_VISIBLE | WS_GROUP},
    {"Button", IDOK, STR_OK, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

template <size_t N> void ExpectControls(HWND hDlg, const ExpectedControl (&expected)[N])
{
    const std::vector<gui::Control> controls = gui::Controls(hDlg);
    EXPECT_EQ(controls.size(), N) << "number of controls";
    for (size_t i = 0; i < N && i < controls.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i));
        EXPECT_EQ(controls[i].cls, expected[i].cls) << "class";
        EXPECT_EQ(controls[i].id & 0xFFFF, expected[i].id & 0xFFFF) << "id";
        if (expected[i].text) {
            EXPECT_EQ(controls[i].text, expected[i].text) << "text";
        }
        EXPECT_EQ(Hex(controls[i].style), Hex(expected[i].style)) << "style";
    }
}

HWND Control(HWND hDlg, int nID)
{
    return ::GetDlgItem(hDlg, nID);
}

RECT WindowRect(HWND hWnd)
{
    RECT rc{};
    ::GetWindowRect(hWnd, &rc);
    return rc;
}

// The caption, styles, controls and place of the usage dialog.
TEST(Dialogs, UsageDialog)
{
    gui::TempDir dir;
    gui::Program program(s_exe, "", dir.Path());
    EXPECT_TRUE(program.Started()) << "the program starts";
    const HWND hDlg = gui::WaitForDialog(program.Id(), STR_USAGE_CAPTION, kStartMs);
    ASSERT_NE(hDlg, nullptr) << "the usage dialog appears";
    EXPECT_EQ(Hex(::GetWindowLongA(hDlg, GWL_STYLE) & ~kSystemStyle), Hex(0x90C800C0)) << "style";
    EXPECT_EQ(Hex(::GetWindowLongA(hDlg, GWL_EXSTYLE) & ~kSystemExStyle), Hex(WS_EX_APPWINDOW)) << "extended style";
    EXPECT_EQ(::GetWindow(hDlg, GW_OWNER), nullptr) << "the usage dialog has no owner";
    ExpectControls(hDlg, kUsageControls);

    // Centred in the work area.
    RECT rcWork;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0);
    const RECT rc = WindowRect(hDlg);
    EXPECT_TRUE(std::abs((rc.left + rc.right) - (rcWork.left + rcWork.right)) <= 2 &&
                std::abs((rc.top + rc.bottom) - (rcWork.top + rcWork.bottom)) <= 2)
        << "the usage dialog is centred in the work area";

    const gui::Inside inside = gui::ReadInside(program, hDlg, s_probe);
    EXPECT_TRUE(inside.ok) << "the probe reads the dialog from inside the program";
    EXPECT_NE(inside.bigIcon, 0u) << "a big icon is set";
    EXPECT_EQ(inside.smallIcon, inside.bigIcon) << "the small icon is the big one";
    const std::vector<std::string>& menu = inside.menu;
    EXPECT_GE(menu.size(), 3u) << "the system menu can be read and has the standard items";
    if (menu.size() >= 3) {
        EXPECT_EQ(menu[menu.size() - 2], "separator") << "last but one system-menu item";
        EXPECT_EQ(menu.back(), std::string("0x10\t") + STR_ABOUTBOX) << "last system-menu item";
        EXPECT_NE(menu[menu.size() - 3], "separator") << "one separator only";
    }
}

// System commands 0x0010 to 0x001F open the About box, owned by the disabled usage dialog.
TEST(Dialogs, AboutBox)
{
    gui::TempDir dir;
    gui::Program program(s_exe, "", dir.Path());
    const HWND hDlg = gui::WaitForDialog(program.Id(), STR_USAGE_CAPTION, kStartMs);
    ASSERT_NE(hDlg, nullptr) << "the usage dialog appears";
    for (const WPARAM nCmd : {0x0010, 0x0013, 0x001F}) {
        SCOPED_TRACE("system command " + Hex(nCmd));
        ::PostMessageA(hDlg, WM_SYSCOMMAND, nCmd, 0);
        const HWND hAbout = gui::WaitForDialog(program.Id(), STR_ABOUT_CAPTION, kWaitMs);
        ASSERT_NE(hAbout, nullptr) << "the About box appears";
        EXPECT_EQ(Hex(::GetWindowLongA(hAbout, GWL_STYLE) & ~kSystemStyle), Hex(0x80C800C0 | WS_VISIBLE)) << "style";
        EXPECT_EQ(Hex(::GetWindowLongA(hAbout, GWL_EXSTYLE) & ~kSystemExStyle), Hex(0)) << "extended style";
        ExpectControls(hAbout, kAboutControls);
        EXPECT_NE(::SendMessageA(gui::Controls(hAbout).front().hWnd, STM_GETICON, 0, 0), 0)
            << "the icon control shows an icon";
        EXPECT_EQ(::GetWindow(hAbout, GW_OWNER), hDlg) << "the usage dialog owns the About box";
        EXPECT_FALSE(::IsWindowEnabled(hDlg)) << "the usage dialog is disabled meanwhile";
        const RECT rcDlg = WindowRect(hDlg), rcAbout = WindowRect(hAbout);
        EXPECT_TRUE(std::abs((rcDlg.left + rcDlg.right) - (rcAbout.left + rcAbout.right)) <= 2 &&
                    std::abs((rcDlg.top + rcDlg.bottom) - (rcAbout.top + rcAbout.bottom)) <= 2)
            << "the About box is centred over the usage dialog";

        ::PostMessageA(Control(hAbout, IDOK), BM_CLICK, 0, 0);
        EXPECT_TRUE(gui::WaitUntil([&] { return !::IsWindow(hAbout); }, kWaitMs)) << "OK closes the About box";
        EXPECT_TRUE(gui::WaitUntil([&] { return ::IsWindowEnabled(hDlg) != FALSE; }, kWaitMs))
            << "the usage dialog is enabled again";
        EXPECT_TRUE(::IsWindow(hDlg) && !program.WaitForExit(0)) << "the program goes on";
    }
    // Other system commands do what the system does with them; these do nothing.
    for (const WPARAM nCmd : {0x0000, 0x000F, 0x0020}) {
        ::PostMessageA(hDlg, WM_SYSCOMMAND, nCmd, 0);
        EXPECT_EQ(gui::WaitForDialog(program.Id(), STR_ABOUT_CAPTION, 1500), nullptr)
            << "system command " << Hex(nCmd) << " opens no About box";
    }
    EXPECT_TRUE(::IsWindow(hDlg)) << "the usage dialog is still there";
}

// A way of closing the usage dialog.
struct CloseCase
{
    const char* name;
    std::function<void(HWND)> close;
};

void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class Closing : public testing::TestWithParam<CloseCase>
{};

// Every way of closing the usage dialog ends the program; no way touches a file.
TEST_P(Closing, EndsTheProgramAndTouchesNoFile)
{
    gui::TempDir dir;
    dir.Write("in.txt", "a b a");
    gui::Program program(s_exe, "-i in.txt -f a -r b -l run.log out.txt", dir.Path());
    const HWND hDlg = gui::WaitForDialog(program.Id(), STR_USAGE_CAPTION, kStartMs);
    ASSERT_NE(hDlg, nullptr) << "the usage dialog appears";
    GetParam().close(hDlg);
    EXPECT_TRUE(program.WaitForExit(kWaitMs)) << "the program ends";
    const auto files = dir.Files();
    EXPECT_TRUE(files.size() == 1 && files[0].first == "in.txt" && files[0].second == "a b a")
        << "the folder holds only the untouched input";
}

INSTANTIATE_TEST_SUITE_P(
    UsageDialog, Closing,
    testing::Values(
        CloseCase{.name = "OkButton", .close = [](HWND h) { ::PostMessageA(Control(h, IDOK), BM_CLICK, 0, 0); }},
        CloseCase{.name = "CancelButton",
                  .close = [](HWND h) { ::PostMessageA(Control(h, IDCANCEL), BM_CLICK, 0, 0); }},
        CloseCase{.name = "Escape",
                  .close = [](HWND h) { ::PostMessageA(Control(h, IDOK), WM_KEYDOWN, VK_ESCAPE, 0); }},
        CloseCase{.name = "Enter", .close = [](HWND h) { ::PostMessageA(Control(h, IDOK), WM_KEYDOWN, VK_RETURN, 0); }},
        CloseCase{.name = "SystemMenuClose", .close = [](HWND h) { ::PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

std::string Lower(std::string s)
{
    ::CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// A copy of the program with the stand-in help engine beside it, where the program looks first.
std::string StageProgramWithHelpEngine(const gui::TempDir& dir)
{
    char self[MAX_PATH];
    ::GetModuleFileNameA(nullptr, self, sizeof self);
    std::string engine(self);
    engine = engine.substr(0, engine.find_last_of('\\') + 1) + "winhlp32.exe";
    const std::string exe = dir.Path() + "\\Strindle.exe";
    EXPECT_TRUE(::CopyFileA(s_exe.c_str(), exe.c_str(), FALSE) &&
                ::CopyFileA(engine.c_str(), (dir.Path() + "\\winhlp32.exe").c_str(), FALSE))
        << "the program and the help engine are copied";
    return exe;
}

// F1 asks the help engine for the focused dialog's topic, 0x20000 plus its template number, in
// the help file named after the program.
TEST(Dialogs, Help)
{
    gui::TempDir dir;
    const std::string exe = StageProgramWithHelpEngine(dir);
    ::SetEnvironmentVariableA("STRINDLE_FAKE_WINHELP_OUT", (dir.Path() + "\\help.txt").c_str());
    ::SetEnvironmentVariableA("STRINDLE_FAKE_WINHELP_FAIL", nullptr);
    gui::Program program(exe, "", dir.Path());
    const HWND hDlg = gui::WaitForDialog(program.Id(), STR_USAGE_CAPTION, kStartMs);
    ASSERT_NE(hDlg, nullptr) << "the usage dialog appears";
    const std::string helpFile = Lower(dir.Path() + "\\Strindle.HLP");

    gui::PressKey(hDlg, VK_F1);
    EXPECT_TRUE(gui::WaitUntil([&] { return !dir.Read("help.txt").empty(); }, kWaitMs)) << "F1 reaches the help engine";
    EXPECT_EQ(Lower(dir.Read("help.txt")), "0x1 0x20066 " + helpFile) << "the usage dialog's help request";
    ::DeleteFileA((dir.Path() + "\\help.txt").c_str());

    ::PostMessageA(hDlg, WM_SYSCOMMAND, 0x0010, 0);
    const HWND hAbout = gui::WaitForDialog(program.Id(), STR_ABOUT_CAPTION, kWaitMs);
    ASSERT_NE(hAbout, nullptr) << "the About box appears";
    gui::PressKey(hAbout, VK_F1);
    EXPECT_TRUE(gui::WaitUntil([&] { return !dir.Read("help.txt").empty(); }, kWaitMs))
        << "F1 in the About box reaches the help engine";
    EXPECT_EQ(Lower(dir.Read("help.txt")), "0x1 0x20064 " + helpFile) << "the About box's help request";
}

// When the help engine cannot be started, a message box says so.
TEST(Dialogs, HelpFailure)
{
    gui::TempDir dir;
    const std::string exe = StageProgramWithHelpEngine(dir);
    ::SetEnvironmentVariableA("STRINDLE_FAKE_WINHELP_OUT", (dir.Path() + "\\help.txt").c_str());
    ::SetEnvironmentVariableA("STRINDLE_FAKE_WINHELP_FAIL", "1");
    gui::Program program(exe, "", dir.Path());
    const HWND hDlg = gui::WaitForDialog(program.Id(), STR_USAGE_CAPTION, kStartMs);
    ASSERT_NE(hDlg, nullptr) << "the usage dialog appears";
    gui::PressKey(hDlg, VK_F1);
    const HWND hBox = gui::WaitForDialog(program.Id(), "Strindle", kWaitMs, hDlg);
    ASSERT_NE(hBox, nullptr) << "a message box titled with the program's name appears";
    bool bText = false, bIcon = false, bOk = false;
    for (const gui::Control& c : gui::Controls(hBox)) {
        bText |= c.cls == "Static" && c.text == "Failed to launch help.";
        bIcon |= c.cls == "Static" && (c.style & SS_TYPEMASK) == SS_ICON;
        bOk |= c.cls == "Button" && c.text == "OK";
    }
    EXPECT_TRUE(bText) << "the message reads \"Failed to launch help.\"";
    EXPECT_TRUE(bIcon) << "the message box shows an icon";
    EXPECT_TRUE(bOk) << "the message box has an OK button";
    EXPECT_TRUE(dir.Read("help.txt").empty()) << "no help request was taken";
    ::PostMessageA(::GetDlgItem(hBox, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(gui::WaitUntil([&] { return !::IsWindow(hBox); }, kWaitMs)) << "OK closes the message box";
}

// The smoke test of the shipped program, one start of it: run first, this shows whether Wine can
// show a window here at all, so that a failure below is the program's.
TEST(Shipped, WineShowsAWindow)
{
    const HWND hWnd = ::CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                        nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hWnd, nullptr) << "a window of the test's own is created";
    EXPECT_TRUE(::IsWindowVisible(hWnd)) << "and shown";
    ::DestroyWindow(hWnd);
}

// The usage dialog with its texts, the About box from the system menu with its texts, each
// closed by Escape; the program ends and its working directory is as it was.
TEST(Shipped, DialogsOpenAndCloseOnEscape)
{
    gui::TempDir dir;
    dir.Write("in.txt", "a b a");
    gui::Program program(s_exe, "", dir.Path());
    ASSERT_TRUE(program.Started()) << "the program starts";
    const HWND hDlg = gui::WaitForDialog(program.Id(), STR_USAGE_CAPTION, kStartMs);
    ASSERT_NE(hDlg, nullptr) << "the usage dialog appears";
    ExpectControls(hDlg, kUsageControls);

    const gui::Inside inside = gui::ReadInside(program, hDlg, s_probe);
    ASSERT_FALSE(inside.menu.empty()) << "the system menu can be read";
    EXPECT_EQ(inside.menu.back(), std::string("0x10\t") + STR_ABOUTBOX) << "the system menu names the About box";
    ::PostMessageA(hDlg, WM_SYSCOMMAND, 0x0010, 0);
    const HWND hAbout = gui::WaitForDialog(program.Id(), STR_ABOUT_CAPTION, kWaitMs);
    ASSERT_NE(hAbout, nullptr) << "the About box appears";
    ExpectControls(hAbout, kAboutControls);
    ::PostMessageA(Control(hAbout, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(gui::WaitUntil([&] { return !::IsWindow(hAbout); }, kWaitMs)) << "Escape closes the About box";

    ::PostMessageA(Control(hDlg, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(program.WaitForExit(kWaitMs)) << "Escape closes the usage dialog and the program ends";
    const auto files = dir.Files();
    EXPECT_TRUE(files.size() == 1 && files[0].first == "in.txt" && files[0].second == "a b a")
        << "the working directory holds only the untouched input";
}

std::string WindowsPath(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char& ch : path)
        if (ch == '/')
            ch = '\\';
    return path;
}

}   // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: gui_tests PATH\\Strindle.exe PATH\\gui_probe.dll [GOOGLETEST-FLAGS]\n");
        return 2;
    }
    s_exe = WindowsPath(argv[1]);
    s_probe = WindowsPath(argv[2]);
    return RUN_ALL_TESTS();
}
