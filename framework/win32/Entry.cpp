// The process entry of the Win32 backend: runs the single application object.
#include "CWinApp.h"
#include "SysCalls.h"
#include <cstdlib>

// The runtime hands the arguments over as the command line split them, without expanding wildcards.
extern "C" {
int _dowildcard = 0;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // A file that cannot be opened, or a drive that is not ready, fails the call that met it
    // instead of asking the user in a message box.
    win32::QuietFileErrors();
    return AfxWinMain(__argc, __argv);
}
