// Starting the program, reading its windows and its system menu, and temporary folders.
#include "GuiDriver.h"
#include <tlhelp32.h>
#include <cstring>
#include <sstream>

namespace gui {

// A start that fails leaves m_pi all zero, and that null hProcess is the mark the destructor and
// WaitForExit go by.
Program::Program(const std::string& exe, const std::string& args, const std::string& dir)
{
    // The quotes keep a path with spaces whole, since CreateProcessA gets no separate program name
    // and takes it from the command line: C:\a b\x.exe with /s becomes "C:\a b\x.exe" /s.
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!::CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &m_pi))
        m_pi = PROCESS_INFORMATION{};
}

Program::~Program()
{
    if (!m_pi.hProcess)
        return;
    // A wait of 0 ms only asks whether the process still runs. TerminateProcess returns before the
    // process is gone, hence the second wait, of up to 10 seconds.
    if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(m_pi.hProcess, 99);
        ::WaitForSingleObject(m_pi.hProcess, 10000);
    }
    ::CloseHandle(m_pi.hThread);
    ::CloseHandle(m_pi.hProcess);
}

// False both on a timeout and for a program that never started. The handle stays open, so it can
// be called again.
bool Program::WaitForExit(DWORD dwTimeoutMs)
{
    return m_pi.hProcess && ::WaitForSingleObject(m_pi.hProcess, dwTimeoutMs) == WAIT_OBJECT_0;
}

// Text beyond 1023 characters is cut off, and a failed call gives an empty string.
std::string WindowText(HWND hWnd)
{
    char buf[1024] = "";
    ::GetWindowTextA(hWnd, buf, sizeof buf);
    return buf;
}

std::string ClassName(HWND hWnd)
{
    char buf[256] = "";
    ::GetClassNameA(hWnd, buf, sizeof buf);
    return buf;
}

namespace {

// Carries the criteria into FindDialog and the match back out. The caption is borrowed and must
// outlive the enumeration.
struct Search
{
    DWORD dwPid;
    const std::string* caption;
    HWND hExcept;
    HWND hFound;
};

BOOL CALLBACK FindDialog(HWND hWnd, LPARAM lParam)
{
    auto* s = reinterpret_cast<Search*>(lParam);
    DWORD dwPid = 0;
    ::GetWindowThreadProcessId(hWnd, &dwPid);
    // #32770 is the window class Windows gives its standard dialogs.
    if (dwPid == s->dwPid && hWnd != s->hExcept && ::IsWindowVisible(hWnd) && ClassName(hWnd) == "#32770" &&
        WindowText(hWnd) == *s->caption) {
        s->hFound = hWnd;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

// Runs fn(arg) on a new thread in the process and returns the thread's exit code, or -1.
DWORD RunRemote(HANDLE hProcess, LPTHREAD_START_ROUTINE fn, LPVOID arg)
{
    const HANDLE hThread = ::CreateRemoteThread(hProcess, nullptr, 0, fn, arg, 0, nullptr);
    if (!hThread)
        return static_cast<DWORD>(-1);
    DWORD dwCode = static_cast<DWORD>(-1);
    if (::WaitForSingleObject(hThread, 15000) == WAIT_OBJECT_0)
        ::GetExitCodeThread(hThread, &dwCode);
    ::CloseHandle(hThread);
    return dwCode;
}

// Where the module with this full path is loaded in process dwPid, or null.
BYTE* RemoteModuleBase(DWORD dwPid, const std::string& path)
{
    const HANDLE hSnap = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, dwPid);
    if (hSnap == INVALID_HANDLE_VALUE)
        return nullptr;
    BYTE* pBase = nullptr;
    MODULEENTRY32 me{};
    me.dwSize = sizeof me;
    // Paths are compared without regard to case, as Windows treats file names.
    for (BOOL ok = ::Module32First(hSnap, &me); ok && !pBase; ok = ::Module32Next(hSnap, &me))
        if (::lstrcmpiA(me.szExePath, path.c_str()) == 0)
            pBase = me.modBaseAddr;
    ::CloseHandle(hSnap);
    return pBase;
}

}   // namespace

// Returns null if no such dialog shows up in time. With hExcept a caller can pass over a dialog it
// already knows that has the same caption.
HWND WaitForDialog(DWORD dwPid, const std::string& caption, DWORD dwTimeoutMs, HWND hExcept)
{
    Search s{dwPid, &caption, hExcept, nullptr};
    WaitUntil(
        [&] {
            ::EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
            return s.hFound != nullptr;
        },
        dwTimeoutMs);
    return s.hFound;
}

// SendInput goes to whichever window has the focus, not to hWnd, so the window is brought to the
// front first and given a moment to get there.
void PressKey(HWND hWnd, WORD wVk)
{
    ::SetForegroundWindow(hWnd);
    ::Sleep(300);
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = wVk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, in, sizeof(INPUT));
}

// Lists direct children only, from the top of the z-order down.
std::vector<Control> Controls(HWND hDlg)
{
    std::vector<Control> controls;
    for (HWND h = ::GetWindow(hDlg, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        controls.push_back(
            {ClassName(h), ::GetDlgCtrlID(h), WindowText(h), static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE)), h});
    return controls;
}

// Loads the probe DLL into the program, runs its ReadWindow there on hWnd, and parses the text
// left in the shared memory. On an early return or a failed probe, items.ok stays false. The
// mapping's name is fixed, so calls must not overlap.
Inside ReadInside(const Program& program, HWND hWnd, const std::string& probeDll)
{
    Inside items;
    // The path must be absolute: the program may have another current directory, and
    // RemoteModuleBase compares full paths.
    char full[MAX_PATH];
    if (!::GetFullPathNameA(probeDll.c_str(), sizeof full, full, nullptr))
        return items;
    const HANDLE hMap =
        ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "StrindleGuiProbe");
    char* pView = hMap ? static_cast<char*>(::MapViewOfFile(hMap, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (!pView)
        return items;
    pView[0] = '\0';

    // Load the probe there: LoadLibraryA on a copy of its path in the program's memory.
    const size_t len = std::strlen(full) + 1;
    void* pRemotePath = ::VirtualAllocEx(program.Handle(), nullptr, len, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ::WriteProcessMemory(program.Handle(), pRemotePath, full, len, nullptr);
    // kernel32.dll sits at the same address in processes of the same bitness, so the address found
    // here is valid there too.
    auto pLoad = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
    // The exit code is not used: it has 32 bits and could not hold a 64-bit module address, so the
    // base is looked up by path below.
    RunRemote(program.Handle(), pLoad, pRemotePath);

    // The probe's entry there: its base there plus the entry's offset in this process's copy.
    const HMODULE hLocal = ::LoadLibraryA(full);
    const FARPROC pLocal = hLocal ? ::GetProcAddress(hLocal, "ReadWindow") : nullptr;
    BYTE* pRemoteBase = RemoteModuleBase(program.Id(), full);
    if (pLocal && pRemoteBase) {
        // With a local base of 0x10000000, an entry at 0x10001200 and a remote base of 0x6A000000,
        // the entry there is 0x6A001200.
        BYTE* pEntry = pRemoteBase + (reinterpret_cast<BYTE*>(pLocal) - reinterpret_cast<BYTE*>(hLocal));
        if (RunRemote(program.Handle(), reinterpret_cast<LPTHREAD_START_ROUTINE>(pEntry), hWnd) == 0) {
            std::istringstream lines(pView);
            std::string word;
            // The first line reads like "icons 1f 2b", both numbers in hexadecimal.
            lines >> word >> std::hex >> items.bigIcon >> items.smallIcon;
            items.ok = word == "icons";
            // Takes the rest of the first line, so that the menu starts with the second.
            std::getline(lines, word);
            for (std::string line; std::getline(lines, line);)
                items.menu.push_back(line);
        }
    }
    ::VirtualFreeEx(program.Handle(), pRemotePath, 0, MEM_RELEASE);
    ::UnmapViewOfFile(pView);
    ::CloseHandle(hMap);
    return items;
}

TempDir::TempDir()
{
    char tmp[MAX_PATH];
    ::GetTempPathA(sizeof tmp, tmp);
    // Creating the directory is also the test that the name is free: if it is taken, the next n
    // gives another.
    for (unsigned n = 0; m_path.empty(); ++n) {
        const std::string path = std::string(tmp) + "strindle-gui-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(::GetTickCount() + n);
        if (::CreateDirectoryA(path.c_str(), nullptr))
            m_path = path;
    }
}

// RemoveDirectoryA removes only an empty directory, so the files go first.
TempDir::~TempDir()
{
    for (const auto& [name, bytes] : Files())
        ::DeleteFileA((m_path + "\\" + name).c_str());
    ::RemoveDirectoryA(m_path.c_str());
}

// Replaces a file of that name and writes the bytes unchanged, with no newline conversion.
void TempDir::Write(const std::string& name, const std::string& bytes) const
{
    const HANDLE h =
        ::CreateFileA((m_path + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    ::CloseHandle(h);
}

// The name must match in case too. A missing file and an empty one both give an empty string.
std::string TempDir::Read(const std::string& name) const
{
    for (const auto& [file, bytes] : Files())
        if (file == name)
            return bytes;
    return "";
}

std::vector<std::pair<std::string, std::string>> TempDir::Files() const
{
    std::vector<std::pair<std::string, std::string>> files;
    WIN32_FIND_DATAA fd;
    const HANDLE hFind = ::FindFirstFileA((m_path + "\\*").c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return files;
    do {
        // This also skips the entries "." and "..".
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::string bytes;
        const HANDLE h = ::CreateFileA((m_path + "\\" + fd.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        char buf[4096];
        // At the end of the file ReadFile succeeds with 0 bytes, so n has to be checked as well.
        for (DWORD n; ::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0;)
            bytes.append(buf, n);
        ::CloseHandle(h);
        files.emplace_back(fd.cFileName, bytes);
    } while (::FindNextFileA(hFind, &fd));
    ::FindClose(hFind);
    return files;
}

}   // namespace gui
