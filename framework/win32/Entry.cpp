// The process entry of the Win32 backend: runs the single application object.
#include "CWinApp.h"
#include "SysCalls.h"
#include "WideText.h"
#include <cstdlib>
#include <string>
#include <vector>

// The runtime hands the arguments over as the command line split them, without expanding wildcards.
extern "C" {
int _dowildcard = 0;
}

// The runtime's own UTF-16 arguments (__wargv: its usual splitting and quoting), each carried on as
// WTF-8 bytes: no code page stands between what was typed and the names the file system gets.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    // A file that cannot be opened, or a drive that is not ready, fails the call that met it
    // instead of asking the user in a message box.
    win32::QuietFileErrors();
    static std::vector<std::string> s_args;
    static std::vector<char*> s_argv;
    for (int i = 0; i < __argc; ++i)
        s_args.push_back(win32::Wtf8Of(__wargv[i], std::wcslen(__wargv[i])));
    for (std::string& arg : s_args)
        s_argv.push_back(arg.data());
    s_argv.push_back(nullptr);
    return AfxWinMain(__argc, s_argv.data());
}
