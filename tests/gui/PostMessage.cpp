// Posts one message to a top-level window found by its caption, waiting up to 30 seconds for it:
// how scripts press a dialog's buttons and system-menu entries without screen coordinates.
//
// Usage: post_message CAPTION MESSAGE WPARAM [LPARAM]   (numbers in C notation: 0x112, 16)
#include <windows.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: post_message CAPTION MESSAGE WPARAM [LPARAM]\n");
        return 2;
    }
    const UINT uMsg = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
    const WPARAM wParam = std::strtoull(argv[3], nullptr, 0);
    const LPARAM lParam = argc > 4 ? static_cast<LPARAM>(std::strtoll(argv[4], nullptr, 0)) : 0;
    for (int i = 0; i < 300; ++i) {
        if (const HWND hWnd = ::FindWindowA("#32770", argv[1]))
            return ::PostMessageA(hWnd, uMsg, wParam, lParam) ? 0 : 1;
        ::Sleep(100);
    }
    std::fprintf(stderr, "post_message: no dialog \"%s\"\n", argv[1]);
    return 1;
}
