// Holds one file open the way another program would, until told to let go: the tests' stand-in for
// an editor or a virus scanner that has the file open while Strindle runs.
//
// Usage: hold_file PATH ACCESS SHARE READY-EVENT RELEASE-EVENT
//   ACCESS: any of r, w (read, write access); SHARE: any of r, w, d (what others may do), or -.
// Opens PATH, sets the named event READY-EVENT, and closes the file once RELEASE-EVENT is set
// (or after fifteen minutes). Exit status 0, or 1 with a message when the file cannot be opened.
#include <windows.h>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: hold_file PATH ACCESS SHARE READY-EVENT RELEASE-EVENT\n");
        return 2;
    }
    DWORD access = 0;
    if (std::strchr(argv[2], 'r'))
        access |= GENERIC_READ;
    if (std::strchr(argv[2], 'w'))
        access |= GENERIC_WRITE;
    DWORD share = 0;
    if (std::strchr(argv[3], 'r'))
        share |= FILE_SHARE_READ;
    if (std::strchr(argv[3], 'w'))
        share |= FILE_SHARE_WRITE;
    if (std::strchr(argv[3], 'd'))
        share |= FILE_SHARE_DELETE;
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4]);
    const HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[5]);
    if (!ready || !release) {
        std::fprintf(stderr, "hold_file: no events %s, %s\n", argv[4], argv[5]);
        return 2;
    }
    const HANDLE h = CreateFileA(argv[1], access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    SetEvent(ready);
    WaitForSingleObject(release, 15 * 60 * 1000);
    CloseHandle(h);
    return 0;
}
