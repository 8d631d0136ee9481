// Prints a file's security descriptor as Windows reports it (owner, group and access-control list
// in the security descriptor string format), for tests that compare one file's with another's.
//
// Usage: show_security PATH
// Exit status 0, or 1 with a message when the file or its descriptor cannot be read.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_security PATH\n");
        return 2;
    }
    const HANDLE h = ::CreateFileA(argv[1], READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "show_security: cannot open %s: error %lu\n", argv[1], ::GetLastError());
        return 1;
    }
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD err = ::GetSecurityInfo(h, SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &sd);
    ::CloseHandle(h);
    char* text = nullptr;
    if (err != 0 ||
        !::ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, what, &text, nullptr)) {
        std::fprintf(stderr, "show_security: cannot read the security of %s: error %lu\n", argv[1],
                     err != 0 ? err : ::GetLastError());
        return 1;
    }
    std::printf("%s\n", text);
    ::LocalFree(text);
    ::LocalFree(sd);
    return 0;
}
