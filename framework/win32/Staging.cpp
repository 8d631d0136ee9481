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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int LastError()
{
    return static_cast<int>(g_sys.GetLastError());
}

// A handle on what name leads to, to read its attributes and identity; INVALID_HANDLE_VALUE
// when there is nothing there.
HANDLE OpenReference(const char* name)
{
    return g_sys.CreateFileA(name, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool SameFile(HANDLE first, HANDLE second)
{
    BY_HANDLE_FILE_INFORMATION a, b;
    return g_sys.GetFileInformationByHandle(first, &a) && g_sys.GetFileInformationByHandle(second, &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Marks the open file for deletion when its last handle closes, or clears that mark.
BOOL SetDeleteOnClose(HANDLE h, BOOL bDelete)
{
    FILE_DISPOSITION_INFO info = {};
    info.DeleteFile = static_cast<BOOLEAN>(bDelete);
    return g_sys.SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info);
}

// A random name of fixed length for a temporary file in strFolder.
CString TempName(const CString& strFolder)
{
    unsigned char bytes[8] = {};
    g_sys.RtlGenRandom(bytes, sizeof bytes);
    char name[32];
    std::snprintf(name, sizeof name, ".strindle-%02x%02x%02x%02x%02x%02x%02x%02x.tmp", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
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

const int kErrorIsFolder = ERROR_ACCESS_DENIED;

int Resolve(const char* pszName, Target& target)
{
    target.strPath = pszName;
    target.strLeaf = PathBaseName(pszName);
    const HANDLE h = OpenReference(pszName);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = g_sys.GetLastError();
        if (err != ERROR_FILE_NOT_FOUND)
            return static_cast<int>(err);
        target.kind = Kind::missing;
    } else {
        target.node.Attach(reinterpret_cast<std::intptr_t>(h), pszName);
        BY_HANDLE_FILE_INFORMATION info;
        if (g_sys.GetFileType(h) != FILE_TYPE_DISK)
            target.kind = Kind::device;
        else if (!g_sys.GetFileInformationByHandle(h, &info))
            return LastError();
        else
            target.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::folder : Kind::regular;
    }
    if (target.kind == Kind::device || target.kind == Kind::folder)
        return 0;
    const HANDLE folder = OpenReference(PathFolder(pszName));
    if (folder == INVALID_HANDLE_VALUE)
        return LastError();
    target.folder.Attach(reinterpret_cast<std::intptr_t>(folder), PathFolder(pszName));
    return 0;
}

int OpenExisting(Target& target)
{
    if (target.kind == Kind::regular) {
        const DWORD attrs = g_sys.GetFileAttributesA(target.strPath);
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & kRefusedAttributes))
            return ERROR_ACCESS_DENIED;
    }
    const DWORD share = target.kind == Kind::regular ? kShareAll : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = INVALID_HANDLE_VALUE;
    if (target.kind == Kind::regular)
        h = g_sys.CreateFileA(target.strPath, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    target.bReadable = h != INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE)
        h = g_sys.CreateFileA(target.strPath, GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    // The name may have been given to another file since it was looked up: that one is not written.
    if (target.kind == Kind::regular && !SameFile(h, H(target.node.m_hFile))) {
        g_sys.CloseHandle(h);
        return ERROR_FILE_INVALID;
    }
    target.node.Attach(reinterpret_cast<std::intptr_t>(h), target.strPath);
    return 0;
}

int CreateMissing(Target& target)
{
    const HANDLE h = g_sys.CreateFileA(target.strPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    target.node.Attach(reinterpret_cast<std::intptr_t>(h), target.strPath);
    return 0;
}

BOOL IsSameFile(const Target& first, const Target& second)
{
    if (first.node.IsOpen() || second.node.IsOpen())
        return first.node.IsOpen() && second.node.IsOpen() &&
               SameFile(H(first.node.m_hFile), H(second.node.m_hFile));
    return first.folder.IsOpen() && second.folder.IsOpen() &&
           ::lstrcmpiA(first.strLeaf, second.strLeaf) == 0 &&
           SameFile(H(first.folder.m_hFile), H(second.folder.m_hFile));
}

BOOL IsSameFile(const Target& target, const CFile& file)
{
    return target.node.IsOpen() && file.IsOpen() && SameFile(H(target.node.m_hFile), H(file.m_hFile));
}

int CreateTemp(const Target& target, CFile& file, CString& strTemp)
{
    const CString strFolder = PathFolder(target.strPath);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const CString name = TempName(strFolder);
        // Others may not open it; it may be moved while open, over the output at the end.
        const HANDLE h = g_sys.CreateFileA(name, GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_DELETE,
                                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// Extents are not shared here: every byte is written.
int ShareExtents(CFile& /*file*/, const CFile& /*source*/)
{
    return ERROR_NOT_SUPPORTED;
}

int CopyAttributes(CFile& file, const Target& target, BOOL& bOwnerKept)
{
    bOwnerKept = TRUE;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!g_sys.GetFileAttributesExA(target.strPath, GetFileExInfoStandard, &data))
        return LastError();
    FILE_BASIC_INFO basic = {};   // zero times stay as they are
    basic.CreationTime.LowPart = data.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(data.ftCreationTime.dwHighDateTime);
    // New content is marked for archiving, as a plain write marks it.
    basic.FileAttributes = (data.dwFileAttributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    if (!g_sys.SetFileInformationByHandle(H(file.m_hFile), FileBasicInfo, &basic, sizeof basic))
        return LastError();
    return CopyAccessControl(H(file.m_hFile), target.strPath);
}

int Keep(CFile& file, const Target& /*target*/, CString& /*strTemp*/)
{
    return SetDeleteOnClose(H(file.m_hFile), FALSE) ? 0 : LastError();
}

int Replace(const CString& strTemp, const Target& target)
{
    // A name another handle holds open without FILE_SHARE_DELETE cannot be replaced; the caller
    // then decides whether to write through it.
    if (!g_sys.MoveFileExA(strTemp, target.strPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    return 0;
}

BOOL IsRefusedReplace(int err)
{
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_NOT_SAME_DEVICE ||
           err == ERROR_LOCK_VIOLATION;
}

void Discard(CFile& file, const Target& /*target*/, CString& strTemp)
{
    file.Abort();
    if (!strTemp.IsEmpty()) {
        g_sys.DeleteFileA(strTemp);   // already gone when it was still marked for deletion
        strTemp = CString();
    }
}

void SyncFolder(const Target& /*target*/)
{
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
}

} // namespace staging
