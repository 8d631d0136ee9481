// The staging primitives of the Win32 backend: a temporary file marked for deletion until the
// commit, the output's attributes, creation time and access-control list copied onto it, then
// MoveFileEx.
#include "StagingSystem.h"
#include "PathName.h"
#include "SysCalls.h"
#include <cstdio>

using win32::g_sys;

namespace {

// Attributes with which a create-always open of an existing file is refused.
constexpr DWORD kRefusedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The attributes a file's content has nothing to do with, carried over to the new content.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

HANDLE H(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

// TRUE when name opens as something other than a disk file (NUL, CON, a pipe).
bool IsDevice(const char* name)
{
    const HANDLE h = g_sys.CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = g_sys.GetFileType(h);
    g_sys.CloseHandle(h);
    return type != FILE_TYPE_DISK;
}

// Marks the open file for deletion when its last handle closes, or clears that mark.
BOOL SetDeleteOnClose(HANDLE h, BOOL bDelete)
{
    FILE_DISPOSITION_INFO info = {};
    info.DeleteFile = static_cast<BOOLEAN>(bDelete);
    return g_sys.SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info);
}

// A name of fixed length for a temporary file in strFolder, different on each attempt.
CString TempName(const CString& strFolder, unsigned attempt)
{
    char name[32];
    const unsigned tag = (static_cast<unsigned>(::GetCurrentProcessId()) * 2654435761u) ^ (attempt * 40503u);
    std::snprintf(name, sizeof name, ".strindle-%08x.tmp", tag);
    return PathJoin(strFolder, name);
}

int CopyAccessControl(HANDLE h, const CString& strFrom)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD err = g_sys.GetNamedSecurityInfoA(strFrom, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, &dacl, nullptr, &sd);
    if (err == ERROR_SUCCESS && dacl)
        err = g_sys.SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                                    nullptr);
    if (sd)
        ::LocalFree(sd);
    return static_cast<int>(err);
}

} // namespace

namespace staging {

int Resolve(const char* pszName, Target& target)
{
    const DWORD attrs = g_sys.GetFileAttributesA(pszName);
    if (attrs == INVALID_FILE_ATTRIBUTES)
        target.kind = IsDevice(pszName) ? Kind::device : Kind::missing;
    else if (attrs & FILE_ATTRIBUTE_DIRECTORY)
        target.kind = Kind::folder;
    else
        target.kind = IsDevice(pszName) ? Kind::device : Kind::regular;
    target.strPath = pszName;
    target.strFolder = PathFolder(pszName);
    return 0;
}

int CheckWritable(const Target& target)
{
    const DWORD attrs = g_sys.GetFileAttributesA(target.strPath);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & kRefusedAttributes))
        return ERROR_ACCESS_DENIED;
    // The file's own access-control list; a program holding it open is the commit's business.
    const HANDLE h = g_sys.CreateFileA(target.strPath, GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        g_sys.CloseHandle(h);
        return 0;
    }
    const DWORD err = g_sys.GetLastError();
    return err == ERROR_ACCESS_DENIED ? static_cast<int>(err) : 0;
}

int CreateTemp(const CString& strFolder, CFile& file, CString& strTemp)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const CString name = TempName(strFolder, attempt);
        const HANDLE h = g_sys.CreateFileA(name, GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr,
                                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = g_sys.GetLastError();
            if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
                continue;
            return static_cast<int>(err);
        }
        // Gone with the process should it end before the commit; where the system cannot mark it,
        // the file is removed on every path but a killed process.
        SetDeleteOnClose(h, TRUE);
        strTemp = name;
        file.Attach(reinterpret_cast<std::intptr_t>(h), name);
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

int CopyAttributes(CFile& file, const Target& target)
{
    if (target.kind != Kind::regular)
        return 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!g_sys.GetFileAttributesExA(target.strPath, GetFileExInfoStandard, &data))
        return static_cast<int>(g_sys.GetLastError());
    FILE_BASIC_INFO basic = {};   // zero times stay as they are
    basic.CreationTime.LowPart = data.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(data.ftCreationTime.dwHighDateTime);
    basic.FileAttributes = (data.dwFileAttributes & kKeptAttributes) ? (data.dwFileAttributes & kKeptAttributes)
                                                                      : FILE_ATTRIBUTE_NORMAL;
    if (!g_sys.SetFileInformationByHandle(H(file.m_hFile), FileBasicInfo, &basic, sizeof basic))
        return static_cast<int>(g_sys.GetLastError());
    return CopyAccessControl(H(file.m_hFile), target.strPath);
}

int Keep(CFile& file, const CString& /*strFolder*/, CString& /*strTemp*/)
{
    return SetDeleteOnClose(H(file.m_hFile), FALSE) ? 0 : static_cast<int>(g_sys.GetLastError());
}

int Replace(const CString& strTemp, const Target& target)
{
    // A name another handle holds open without FILE_SHARE_DELETE cannot be replaced; the caller
    // then decides whether to write through it.
    if (!g_sys.MoveFileExA(strTemp, target.strPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return static_cast<int>(g_sys.GetLastError());
    return 0;
}

void Discard(CFile& file, CString& strTemp)
{
    file.Abort();
    if (!strTemp.IsEmpty()) {
        g_sys.DeleteFileA(strTemp);   // already gone when it was still marked for deletion
        strTemp = CString();
    }
}

void SyncFolder(const CString& /*strFolder*/)
{
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
}

} // namespace staging
