// The one table through which the Win32 backend reaches the system, so tests can make any call fail.
// One global table, not a member of what uses it: the fault tests swap single calls in it for the
// whole process (every CFile and the output at once), then restore it.
#pragma once
#include "Win32.h"
#include <winternl.h>
#include <cstdint>

namespace win32 {

struct SysCalls
{
    decltype(&::CreateFileW) CreateFileW;
    decltype(&::ReadFile) ReadFile;
    decltype(&::WriteFile) WriteFile;
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::FlushFileBuffers) FlushFileBuffers;
    decltype(&::GetFileSizeEx) GetFileSizeEx;
    decltype(&::GetFileType) GetFileType;
    decltype(&::DeleteFileW) DeleteFileW;
    decltype(&::GetLastError) GetLastError;
    decltype(&::SetFilePointerEx) SetFilePointerEx;
    decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
    decltype(&::GetFileInformationByHandleEx) GetFileInformationByHandleEx;
    decltype(&::SetFileInformationByHandle) SetFileInformationByHandle;
    decltype(&::SetEndOfFile) SetEndOfFile;
    decltype(&::GetSecurityInfo) GetSecurityInfo;
    decltype(&::GetFinalPathNameByHandleW) GetFinalPathNameByHandleW;
    decltype(&::DeviceIoControl) DeviceIoControl;
    decltype(&::FindFirstFileW) FindFirstFileW;
    decltype(&::FindClose) FindClose;
    BOOLEAN(WINAPI* RtlGenRandom)(PVOID buffer, ULONG length);
    // A file opened or created relative to a held directory handle, and renamed through its own handle.
    NTSTATUS(NTAPI* NtCreateFile)
    (PHANDLE file, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK io, PLARGE_INTEGER size,
     ULONG fileAttributes, ULONG share, ULONG disposition, ULONG options, PVOID ea, ULONG eaLength);
    NTSTATUS(NTAPI* NtSetInformationFile)
    (HANDLE file, PIO_STATUS_BLOCK io, PVOID info, ULONG length, FILE_INFORMATION_CLASS infoClass);
};

// The calls in use; starts as the real system calls. Tests may swap entries and must restore them.
extern SysCalls g_sys;
// The real system calls, for restoring g_sys.
extern const SysCalls g_realSys;

// The handle a CFile holds (its m_hFile), as the system's type.
inline HANDLE H(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

// The Win32 error for an NTSTATUS.
DWORD ErrorOfStatus(NTSTATUS status);

// Adds to the process's error mode that a missing file or a drive that is not ready fails the
// call that met it instead of asking the user; the modes the caller set stay.
void QuietFileErrors();

}   // namespace win32
