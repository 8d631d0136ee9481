// Stands in for the help engine, winhlp32.exe, placed beside the program under test, which
// starts it from its own folder. It takes one help request the way the engine does (a window of
// class MS_WINHELP receiving WM_COPYDATA) and writes "command data file" to the file named by
// STRINDLE_FAKE_WINHELP_OUT. With STRINDLE_FAKE_WINHELP_FAIL set it ends at once, so the help
// engine cannot be started.
#include <windows.h>
#include <cstdio>
#include <cstdlib>

namespace {

#pragma pack(push, 1)
struct HelpRequest
{
    WORD wSize;
    WORD wCommand;
    LONG lData;
    LONG lReserved;
    WORD ofsPath;
    WORD ofsData;
};
#pragma pack(pop)

LRESULT CALLBACK HelpWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* req = static_cast<const HelpRequest*>(cds->lpData);
        const char* path = req->ofsPath ? reinterpret_cast<const char*>(req) + req->ofsPath : "";
        if (std::FILE* f = std::fopen(std::getenv("STRINDLE_FAKE_WINHELP_OUT"), "w")) {
            std::fprintf(f, "%#x %#lx %s", req->wCommand, static_cast<unsigned long>(req->lData), path);
            std::fclose(f);
        }
        ::PostQuitMessage(0);
        return TRUE;
    }
    if (uMsg == WM_TIMER)
        ::PostQuitMessage(1);
    return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}   // namespace

int WINAPI WinMain(HINSTANCE hInst, HINSTANCE, LPSTR, int)
{
    if (std::getenv("STRINDLE_FAKE_WINHELP_FAIL") || !std::getenv("STRINDLE_FAKE_WINHELP_OUT"))
        return 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = HelpWndProc;
    wc.hInstance = hInst;
    wc.lpszClassName = "MS_WINHELP";
    ::RegisterClassA(&wc);
    const HWND hWnd = ::CreateWindowA("MS_WINHELP", "Help", 0, 0, 0, 0, 0, nullptr, nullptr, hInst, nullptr);
    ::SetTimer(hWnd, 1, 60000, nullptr);   // never outlive the test
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageA(&msg);
    return static_cast<int>(msg.wParam);
}
