// The usage dialog and the About box of the running program, checked from outside through the
// system's window calls: captions, styles, controls, the system menu, owners, and how each ends.
//
// Usage: gui_tests PATH\Strindle.exe PATH\gui_probe.dll
#include "GuiDriver.h"
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

const DWORD kStartMs = 60000;   // a first start under an emulation layer can be slow
const DWORD kWaitMs = 15000;

std::string s_exe;
std::string s_probe;
int s_failures = 0;
const char* s_case = "";

void Check(bool ok, const std::string& what)
{
    if (!ok) {
        ++s_failures;
        std::printf("FAIL [%s] %s\n", s_case, what.c_str());
    }
}

std::string Show(const std::string& s) { return "\"" + s + "\""; }
std::string Show(long long v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%#llx", v);
    return buf;
}

void CheckEq(const std::string& actual, const std::string& expected, const std::string& what)
{
    Check(actual == expected, what + ": " + Show(actual) + ", expected " + Show(expected));
}

void CheckEq(long long actual, long long expected, const std::string& what)
{
    Check(actual == expected, what + ": " + Show(actual) + ", expected " + Show(expected));
}

// Style bits that the dialog manager adds to every dialog it creates.
const DWORD kSystemStyle = WS_CLIPSIBLINGS | DS_3DLOOK;
const DWORD kSystemExStyle = WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

struct ExpectedControl
{
    const char* cls;
    int id;   // compared in its low 16 bits: the classic template holds 16-bit ids
    const char* text;   // null: not compared (an icon control's text is the system's business)
    DWORD style;
};

const char kText1[] = "Please use \nStrindle -s  -i [\"input filename\"] - r [\"replace string\"] - o "
                      "[\"output filename\"] -l [\"log filename\"] -f [\"find string\"]\nto start the application";
const char kText2[] = "This application reads file [merge filename] and replaces  string [find string] by string [find string] ";
const char kText3[] = "and writes the result to file [output filename].";

const ExpectedControl kUsageControls[] = {
    {"Button", IDOK, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {"Button", IDCANCEL, "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP},
    {"Static", -1, kText1, WS_CHILD | WS_VISIBLE | WS_GROUP},
    {"Static", -1, kText2, WS_CHILD | WS_VISIBLE | WS_GROUP},
    {"Static", -1, kText3, WS_CHILD | WS_VISIBLE | WS_GROUP},
};

const ExpectedControl kAboutControls[] = {
    {"Static", -1, nullptr, WS_CHILD | WS_VISIBLE | SS_ICON},
    {"Static", -1, "Strindle Version 1.0", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX},
    {"Static", -1, "Copyright (C) 2026 Strindle", WS_CHILD | WS_VISIBLE | WS_GROUP},
    {"Button", IDOK, "OK", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

template <size_t N> void CheckControls(HWND hDlg, const ExpectedControl (&expected)[N])
{
    const std::vector<gui::Control> controls = gui::Controls(hDlg);
    CheckEq(static_cast<long long>(controls.size()), static_cast<long long>(N), "number of controls");
    for (size_t i = 0; i < N && i < controls.size(); ++i) {
        const std::string at = "control " + std::to_string(i) + " ";
        CheckEq(controls[i].cls, std::string(expected[i].cls), at + "class");
        CheckEq(controls[i].id & 0xFFFF, expected[i].id & 0xFFFF, at + "id");
        if (expected[i].text)
            CheckEq(controls[i].text, std::string(expected[i].text), at + "text");
        CheckEq(controls[i].style, expected[i].style, at + "style");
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
void UsageDialog()
{
    gui::TempDir dir;
    gui::Program program(s_exe, "", dir.Path());
    Check(program.Started(), "the program starts");
    const HWND hDlg = gui::WaitForDialog(program.Id(), "Strindle", kStartMs);
    Check(hDlg != nullptr, "the usage dialog appears");
    if (!hDlg)
        return;
    CheckEq(::GetWindowLongA(hDlg, GWL_STYLE) & ~kSystemStyle, 0x90C800C0, "style");
    CheckEq(::GetWindowLongA(hDlg, GWL_EXSTYLE) & ~kSystemExStyle, WS_EX_APPWINDOW, "extended style");
    Check(::GetWindow(hDlg, GW_OWNER) == nullptr, "the usage dialog has no owner");
    CheckControls(hDlg, kUsageControls);

    // Centred in the work area.
    RECT rcWork;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0);
    const RECT rc = WindowRect(hDlg);
    Check(std::abs((rc.left + rc.right) - (rcWork.left + rcWork.right)) <= 2 &&
              std::abs((rc.top + rc.bottom) - (rcWork.top + rcWork.bottom)) <= 2,
          "the usage dialog is centred in the work area");

    const gui::Inside inside = gui::ReadInside(program, hDlg, s_probe);
    Check(inside.ok, "the probe reads the dialog from inside the program");
    Check(inside.bigIcon != 0, "a big icon is set");
    CheckEq(static_cast<long long>(inside.smallIcon), static_cast<long long>(inside.bigIcon),
            "the small icon is the big one");
    const std::vector<std::string>& menu = inside.menu;
    Check(menu.size() >= 3, "the system menu can be read and has the standard items");
    if (menu.size() >= 3) {
        CheckEq(menu[menu.size() - 2], std::string("separator"), "last but one system-menu item");
        CheckEq(menu.back(), std::string("0x10\t&About Strindle..."), "last system-menu item");
        Check(menu[menu.size() - 3] != "separator", "one separator only");
    }
}

// System commands 0x0010 to 0x001F open the About box, owned by the disabled usage dialog.
void AboutBox()
{
    gui::TempDir dir;
    gui::Program program(s_exe, "", dir.Path());
    const HWND hDlg = gui::WaitForDialog(program.Id(), "Strindle", kStartMs);
    Check(hDlg != nullptr, "the usage dialog appears");
    if (!hDlg)
        return;
    for (const WPARAM nCmd : {0x0010, 0x0013, 0x001F}) {
        const std::string at = "system command " + Show(static_cast<long long>(nCmd)) + ": ";
        ::PostMessageA(hDlg, WM_SYSCOMMAND, nCmd, 0);
        const HWND hAbout = gui::WaitForDialog(program.Id(), "About Strindle", kWaitMs);
        Check(hAbout != nullptr, at + "the About box appears");
        if (!hAbout)
            return;
        CheckEq(::GetWindowLongA(hAbout, GWL_STYLE) & ~kSystemStyle, 0x80C800C0 | WS_VISIBLE, at + "style");
        CheckEq(::GetWindowLongA(hAbout, GWL_EXSTYLE) & ~kSystemExStyle, 0, at + "extended style");
        CheckControls(hAbout, kAboutControls);
        Check(::SendMessageA(gui::Controls(hAbout).front().hWnd, STM_GETICON, 0, 0) != 0,
              at + "the icon control shows an icon");
        Check(::GetWindow(hAbout, GW_OWNER) == hDlg, at + "the usage dialog owns the About box");
        Check(!::IsWindowEnabled(hDlg), at + "the usage dialog is disabled meanwhile");
        const RECT rcDlg = WindowRect(hDlg), rcAbout = WindowRect(hAbout);
        Check(std::abs((rcDlg.left + rcDlg.right) - (rcAbout.left + rcAbout.right)) <= 2 &&
                  std::abs((rcDlg.top + rcDlg.bottom) - (rcAbout.top + rcAbout.bottom)) <= 2,
              at + "the About box is centred over the usage dialog");

        ::PostMessageA(Control(hAbout, IDOK), BM_CLICK, 0, 0);
        Check(gui::WaitUntil([&] { return !::IsWindow(hAbout); }, kWaitMs), at + "OK closes the About box");
        Check(gui::WaitUntil([&] { return ::IsWindowEnabled(hDlg) != FALSE; }, kWaitMs),
              at + "the usage dialog is enabled again");
        Check(::IsWindow(hDlg) && !program.WaitForExit(0), at + "the program goes on");
    }
    // Other system commands do what the system does with them; these do nothing.
    for (const WPARAM nCmd : {0x0000, 0x000F, 0x0020}) {
        ::PostMessageA(hDlg, WM_SYSCOMMAND, nCmd, 0);
        Check(gui::WaitForDialog(program.Id(), "About Strindle", 1500) == nullptr,
              "system command " + Show(static_cast<long long>(nCmd)) + " opens no About box");
    }
    Check(::IsWindow(hDlg) != FALSE, "the usage dialog is still there");
}

struct CloseCase
{
    const char* name;
    std::function<void(HWND)> close;
};

// Every way of closing the usage dialog ends the program; no way touches a file.
void Closing()
{
    const CloseCase cases[] = {
        {"OK button", [](HWND h) { ::PostMessageA(Control(h, IDOK), BM_CLICK, 0, 0); }},
        {"Cancel button", [](HWND h) { ::PostMessageA(Control(h, IDCANCEL), BM_CLICK, 0, 0); }},
        {"Escape", [](HWND h) { ::PostMessageA(Control(h, IDOK), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"Enter", [](HWND h) { ::PostMessageA(Control(h, IDOK), WM_KEYDOWN, VK_RETURN, 0); }},
        {"system menu Close", [](HWND h) { ::PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const CloseCase& c : cases) {
        const std::string at = std::string(c.name) + ": ";
        gui::TempDir dir;
        dir.Write("in.txt", "a b a");
        gui::Program program(s_exe, "-i in.txt -f a -r b -l run.log out.txt", dir.Path());
        const HWND hDlg = gui::WaitForDialog(program.Id(), "Strindle", kStartMs);
        Check(hDlg != nullptr, at + "the usage dialog appears");
        if (!hDlg)
            continue;
        c.close(hDlg);
        Check(program.WaitForExit(kWaitMs), at + "the program ends");
        const auto files = dir.Files();
        Check(files.size() == 1 && files[0].first == "in.txt" && files[0].second == "a b a",
              at + "the folder holds only the untouched input");
    }
}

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
    Check(::CopyFileA(s_exe.c_str(), exe.c_str(), FALSE) && ::CopyFileA(engine.c_str(), (dir.Path() + "\\winhlp32.exe").c_str(), FALSE),
          "the program and the help engine are copied");
    return exe;
}

// F1 asks the help engine for the focused dialog's topic, 0x20000 plus its template number, in
// the help file named after the program.
void Help()
{
    gui::TempDir dir;
    const std::string exe = StageProgramWithHelpEngine(dir);
    ::SetEnvironmentVariableA("STRINDLE_FAKE_WINHELP_OUT", (dir.Path() + "\\help.txt").c_str());
    ::SetEnvironmentVariableA("STRINDLE_FAKE_WINHELP_FAIL", nullptr);
    gui::Program program(exe, "", dir.Path());
    const HWND hDlg = gui::WaitForDialog(program.Id(), "Strindle", kStartMs);
    Check(hDlg != nullptr, "the usage dialog appears");
    if (!hDlg)
        return;
    const std::string helpFile = Lower(dir.Path() + "\\Strindle.HLP");

    gui::PressKey(hDlg, VK_F1);
    Check(gui::WaitUntil([&] { return !dir.Read("help.txt").empty(); }, kWaitMs), "F1 reaches the help engine");
    CheckEq(Lower(dir.Read("help.txt")), "0x1 0x20066 " + helpFile, "the usage dialog's help request");
    ::DeleteFileA((dir.Path() + "\\help.txt").c_str());

    ::PostMessageA(hDlg, WM_SYSCOMMAND, 0x0010, 0);
    const HWND hAbout = gui::WaitForDialog(program.Id(), "About Strindle", kWaitMs);
    Check(hAbout != nullptr, "the About box appears");
    if (!hAbout)
        return;
    gui::PressKey(hAbout, VK_F1);
    Check(gui::WaitUntil([&] { return !dir.Read("help.txt").empty(); }, kWaitMs), "F1 in the About box reaches the help engine");
    CheckEq(Lower(dir.Read("help.txt")), "0x1 0x20064 " + helpFile, "the About box's help request");
}

// When the help engine cannot be started, a message box says so.
void HelpFailure()
{
    gui::TempDir dir;
    const std::string exe = StageProgramWithHelpEngine(dir);
    ::SetEnvironmentVariableA("STRINDLE_FAKE_WINHELP_OUT", (dir.Path() + "\\help.txt").c_str());
    ::SetEnvironmentVariableA("STRINDLE_FAKE_WINHELP_FAIL", "1");
    gui::Program program(exe, "", dir.Path());
    const HWND hDlg = gui::WaitForDialog(program.Id(), "Strindle", kStartMs);
    Check(hDlg != nullptr, "the usage dialog appears");
    if (!hDlg)
        return;
    gui::PressKey(hDlg, VK_F1);
    const HWND hBox = gui::WaitForDialog(program.Id(), "Strindle", kWaitMs, hDlg);
    Check(hBox != nullptr, "a message box titled with the program's name appears");
    if (!hBox)
        return;
    bool bText = false, bIcon = false, bOk = false;
    for (const gui::Control& c : gui::Controls(hBox)) {
        bText |= c.cls == "Static" && c.text == "Failed to launch help.";
        bIcon |= c.cls == "Static" && (c.style & SS_TYPEMASK) == SS_ICON;
        bOk |= c.cls == "Button" && c.text == "OK";
    }
    Check(bText, "the message reads \"Failed to launch help.\"");
    Check(bIcon, "the message box shows an icon");
    Check(bOk, "the message box has an OK button");
    Check(dir.Read("help.txt").empty(), "no help request was taken");
    ::PostMessageA(::GetDlgItem(hBox, IDOK), BM_CLICK, 0, 0);
    Check(gui::WaitUntil([&] { return !::IsWindow(hBox); }, kWaitMs), "OK closes the message box");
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gui_tests PATH\\Strindle.exe PATH\\gui_probe.dll\n");
        return 2;
    }
    s_exe = WindowsPath(argv[1]);
    s_probe = WindowsPath(argv[2]);
    const std::pair<const char*, void (*)()> cases[] = {
        {"UsageDialog", UsageDialog}, {"AboutBox", AboutBox}, {"Closing", Closing},
        {"Help", Help}, {"HelpFailure", HelpFailure}};
    for (const auto& [name, run] : cases) {
        s_case = name;
        const int before = s_failures;
        run();
        std::printf("%s %s\n", s_failures == before ? "ok  " : "FAILED", name);
        std::fflush(stdout);
    }
    std::printf("%s\n", s_failures ? "GUI tests FAILED" : "GUI tests passed");
    return s_failures ? 1 : 0;
}
