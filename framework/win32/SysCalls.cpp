// The real system calls behind the Win32 backend's call table.
#include "SysCalls.h"
#include <ntsecapi.h>

namespace win32 {

const SysCalls g_realSys = {
    ::CreateFileA, ::ReadFile, ::WriteFile, ::CloseHandle, ::FlushFileBuffers, ::GetFileSizeEx,
    ::GetFileType, ::GetFileAttributesA, ::MoveFileExA, ::DeleteFileA, ::GetLastError,
    ::SetFilePointerEx, ::GetFileInformationByHandle, ::SetFileInformationByHandle,
    ::GetFileAttributesExA, ::GetNamedSecurityInfoA, ::SetSecurityInfo,
    ::SetEndOfFile, ::GetSecurityInfo, ::GetFinalPathNameByHandleA, ::SystemFunction036,
};

SysCalls g_sys = g_realSys;

} // namespace win32
