// The real system calls behind the Win32 backend's call table.
#include "SysCalls.h"
#include <ntsecapi.h>
// The header names the table's entry as a macro for the function it is; the entry keeps its name.
#undef RtlGenRandom

namespace win32 {
namespace {

// ntdll's calls, which the import libraries of every toolchain do not carry.
template <typename F> F Ntdll(const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), name)));
}

}   // namespace

// Each entry by its name, so that the table cannot shift when one is added or moved.
const SysCalls g_realSys = {
    .CreateFileW = ::CreateFileW,
    .ReadFile = ::ReadFile,
    .WriteFile = ::WriteFile,
    .CloseHandle = ::CloseHandle,
    .FlushFileBuffers = ::FlushFileBuffers,
    .GetFileSizeEx = ::GetFileSizeEx,
    .GetFileType = ::GetFileType,
    .DeleteFileW = ::DeleteFileW,
    .GetLastError = ::GetLastError,
    .SetFilePointerEx = ::SetFilePointerEx,
    .GetFileInformationByHandle = ::GetFileInformationByHandle,
    .GetFileInformationByHandleEx = ::GetFileInformationByHandleEx,
    .SetFileInformationByHandle = ::SetFileInformationByHandle,
    .SetEndOfFile = ::SetEndOfFile,
    .GetSecurityInfo = ::GetSecurityInfo,
    .GetFinalPathNameByHandleW = ::GetFinalPathNameByHandleW,
    .DeviceIoControl = ::DeviceIoControl,
    .FindFirstFileW = ::FindFirstFileW,
    .FindClose = ::FindClose,
    .RtlGenRandom = ::SystemFunction036,
    .NtCreateFile = Ntdll<decltype(SysCalls::NtCreateFile)>("NtCreateFile"),
    .NtSetInformationFile = Ntdll<decltype(SysCalls::NtSetInformationFile)>("NtSetInformationFile"),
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

}   // namespace win32
