// Drives the program under test from outside through the system's window calls: starts it,
// finds its windows, reads them, and waits for it, every wait bounded.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace gui {

// The program under test, killed when the object goes if it still runs.
class Program
{
public:
    Program(const std::string& exe, const std::string& args, const std::string& dir);
    ~Program();
    bool Started() const { return m_pi.hProcess != nullptr; }
    DWORD Id() const { return m_pi.dwProcessId; }
    HANDLE Handle() const { return m_pi.hProcess; }
    // True when the process ended within the timeout.
    bool WaitForExit(DWORD dwTimeoutMs);

private:
    PROCESS_INFORMATION m_pi{};
};

struct Control
{
    std::string cls;
    int id;
    std::string text;
    DWORD style;
    HWND hWnd;
};

// The visible top-level dialog of process dwPid with this caption (other than hExcept), or null
// after the timeout.
HWND WaitForDialog(DWORD dwPid, const std::string& caption, DWORD dwTimeoutMs, HWND hExcept = nullptr);
// Presses and releases a key as the keyboard would, with hWnd brought to the foreground first.
void PressKey(HWND hWnd, WORD wVk);
// The dialog's controls in the order the system holds them, which is the template's order.
std::vector<Control> Controls(HWND hDlg);
std::string WindowText(HWND hWnd);
std::string ClassName(HWND hWnd);
// Waits until pred holds or the timeout passes; returns pred's last value.
template <class Pred> bool WaitUntil(Pred pred, DWORD dwTimeoutMs)
{
    const DWORD start = ::GetTickCount();
    while (!pred()) {
        if (::GetTickCount() - start > dwTimeoutMs)
            return false;
        ::Sleep(50);
    }
    return true;
}
// What the probe DLL, loaded into the program, reads of window hWnd there.
struct Inside
{
    bool ok = false;                  // the probe ran
    unsigned long long bigIcon = 0;   // the icon handles WM_GETICON answers
    unsigned long long smallIcon = 0;
    std::vector<std::string> menu;   // system-menu items: "separator" or "0xID<tab>TEXT"
};
Inside ReadInside(const Program& program, HWND hWnd, const std::string& probeDll);

// A fresh folder under the system's temporary folder, removed with its files when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }
    void Write(const std::string& name, const std::string& bytes) const;
    // The file's bytes, or empty when it does not exist.
    std::string Read(const std::string& name) const;
    // name -> content of every file in the folder.
    std::vector<std::pair<std::string, std::string>> Files() const;

private:
    std::string m_path;
};

}   // namespace gui
