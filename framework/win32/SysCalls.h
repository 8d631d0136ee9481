// The one table through which the Win32 backend reaches the system, so tests can make any call fail.
#pragma once
#include "Win32.h"

namespace win32 {

struct SysCalls
{
    decltype(&::CreateFileA) CreateFileA;
    decltype(&::ReadFile) ReadFile;
    decltype(&::WriteFile) WriteFile;
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::FlushFileBuffers) FlushFileBuffers;
    decltype(&::GetFileSizeEx) GetFileSizeEx;
    decltype(&::GetFileType) GetFileType;
    decltype(&::GetFileAttributesA) GetFileAttributesA;
    decltype(&::MoveFileExA) MoveFileExA;
    decltype(&::DeleteFileA) DeleteFileA;
    decltype(&::GetLastError) GetLastError;
    decltype(&::SetFilePointerEx) SetFilePointerEx;
    decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
    decltype(&::SetFileInformationByHandle) SetFileInformationByHandle;
    decltype(&::GetFileAttributesExA) GetFileAttributesExA;
    decltype(&::GetNamedSecurityInfoA) GetNamedSecurityInfoA;
    decltype(&::SetSecurityInfo) SetSecurityInfo;
    decltype(&::SetEndOfFile) SetEndOfFile;
    decltype(&::GetSecurityInfo) GetSecurityInfo;
    decltype(&::GetFinalPathNameByHandleA) GetFinalPathNameByHandleA;
    BOOLEAN(WINAPI* RtlGenRandom)(PVOID buffer, ULONG length);
};

// The calls in use; starts as the real system calls. Tests may swap entries and must restore them.
extern SysCalls g_sys;
// The real system calls, for restoring g_sys.
extern const SysCalls g_realSys;

} // namespace win32
