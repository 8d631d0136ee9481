// The Wine floor for bench/run: copies one file to another with ReadFile and WriteFile, 1 MiB at
// a time, and nothing else. Strindle.exe under Wine is measured against this, so that what Wine
// itself costs is not counted as ours. What Windows offers to make a file durable while it is
// written is measured with it too: --flush (FlushFileBuffers at the end), --flush-every MIB (and
// after every MIB mebibytes), --write-through (FILE_FLAG_WRITE_THROUGH).
//
//     copy_floor [--flush | --flush-every MIB | --write-through] FROM TO
#include <windows.h>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    DWORD flags = 0;
    bool flush = false;
    unsigned long long every = 0;
    int arg = 1;
    if (argc > arg && std::strcmp(argv[arg], "--flush") == 0) {
        flush = true;
        ++arg;
    } else if (argc > arg + 1 && std::strcmp(argv[arg], "--flush-every") == 0) {
        flush = true;
        every = std::strtoull(argv[arg + 1], nullptr, 10) << 20;
        arg += 2;
    } else if (argc > arg && std::strcmp(argv[arg], "--write-through") == 0) {
        flags = FILE_FLAG_WRITE_THROUGH;
        ++arg;
    }
    if (argc != arg + 2)
        return 2;
    HANDLE in = CreateFileA(argv[arg], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE out = CreateFileA(argv[arg + 1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 1;
    static char buffer[1 << 20];
    unsigned long long written = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr))
            return 1;
        if (got == 0)
            break;
        DWORD put = 0;
        if (!WriteFile(out, buffer, got, &put, nullptr) || put != got)
            return 1;
        written += got;
        if (every != 0 && written % every < got && !FlushFileBuffers(out))
            return 1;
    }
    if (flush && !FlushFileBuffers(out))
        return 1;
    return CloseHandle(out) && CloseHandle(in) ? 0 : 1;
}
