// A probe loaded into the program under test: it reads what only the owning process can read
// everywhere (a window's system menu and its icons) and writes it into the shared memory named
// by the test: "icons BIG SMALL", then one line per menu item, "separator" or "0xID<tab>TEXT".
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" __declspec(dllexport) DWORD WINAPI ReadWindow(LPVOID pHwnd)
{
    const HWND hWnd = static_cast<HWND>(pHwnd);
    const HANDLE hMap = ::OpenFileMappingA(FILE_MAP_WRITE, FALSE, "StrindleGuiProbe");
    if (!hMap)
        return 2;
    char* pOut = static_cast<char*>(::MapViewOfFile(hMap, FILE_MAP_WRITE, 0, 0, 0));
    char icons[64];
    std::snprintf(icons, sizeof icons, "icons %llx %llx\n",
                  static_cast<unsigned long long>(::SendMessageA(hWnd, WM_GETICON, ICON_BIG, 0)),
                  static_cast<unsigned long long>(::SendMessageA(hWnd, WM_GETICON, ICON_SMALL, 0)));
    std::string text = icons;
    const HMENU hMenu = ::GetSystemMenu(hWnd, FALSE);
    const int nItems = hMenu ? ::GetMenuItemCount(hMenu) : -1;
    for (int i = 0; i < nItems; ++i) {
        char name[256] = "";
        MENUITEMINFOA mii{};
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        mii.dwTypeData = name;
        mii.cch = sizeof name;
        ::GetMenuItemInfoA(hMenu, static_cast<UINT>(i), TRUE, &mii);
        if (mii.fType & MFT_SEPARATOR) {
            text += "separator\n";
        } else {
            char id[16];
            std::snprintf(id, sizeof id, "%#x\t", mii.wID);
            text += id + std::string(name) + "\n";
        }
    }
    if (pOut) {
        text.resize(std::min<size_t>(text.size(), 4095));
        std::memcpy(pOut, text.c_str(), text.size() + 1);
        ::UnmapViewOfFile(pOut);
    }
    ::CloseHandle(hMap);
    return hMenu ? 0 : 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
