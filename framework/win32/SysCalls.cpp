// The real system calls behind the Win32 backend's call table.
#include "SysCalls.h"
#include <ntsecapi.h>

namespace win32 {
namespace {

// ntdll's calls, which the import libraries of every toolchain do not carry.
template <typename F>
F Ntdll(const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), name)));
}

} // namespace

const SysCalls g_realSys = {
    ::CreateFileW, ::ReadFile, ::WriteFile, ::CloseHandle, ::FlushFileBuffers, ::GetFileSizeEx,
    ::GetFileType, ::DeleteFileW, ::GetLastError, ::SetFilePointerEx, ::GetFileInformationByHandle,
    ::SetFileInformationByHandle, ::SetEndOfFile, ::GetSecurityInfo, ::GetFinalPathNameByHandleW,
    ::DeviceIoControl, ::SystemFunction036,
    Ntdll<decltype(SysCalls::NtCreateFile)>("NtCreateFile"),
    Ntdll<decltype(SysCalls::NtSetInformationFile)>("NtSetInformationFile"),
};

SysCalls g_sys = g_realSys;

DWORD ErrorOfStatus(NTSTATUS status)
{
    static const auto s_convert = Ntdll<ULONG(NTAPI*)(NTSTATUS)>("RtlNtStatusToDosError");
    return s_convert(status);
}

void QuietFileErrors()
{
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

} // namespace win32
