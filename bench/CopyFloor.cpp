// The Wine floor for bench/run: copies one file to another with ReadFile and WriteFile, 1 MiB at
// a time, and nothing else. Strindle.exe under Wine is measured against this, so that what Wine
// itself costs is not counted as ours.
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    HANDLE in = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE out = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 1;
    static char buffer[1 << 20];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr))
            return 1;
        if (got == 0)
            break;
        DWORD put = 0;
        if (!WriteFile(out, buffer, got, &put, nullptr) || put != got)
            return 1;
    }
    return CloseHandle(out) && CloseHandle(in) ? 0 : 1;
}
