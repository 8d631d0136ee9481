// The staging primitives of the Win32 backend: the output's name looked up once, its directory held
// and every later open, create and rename made relative to that directory handle; the temporary file
// created with the output's own security descriptor, marked for deletion until the commit, and
// renamed through its own handle.
#include "StagingSystem.h"
#include "PathName.h"
#include "TempName.h"
#include "SysCalls.h"
#include "WideText.h"
#include <winioctl.h>
#include <cstring>
#include <string>
#include <vector>

using win32::g_sys;
using win32::H;

namespace {

// Attributes with which a create-always open of an existing file is refused.
constexpr DWORD kRefusedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The attributes a file's content has nothing to do with, carried over to the new content.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr char kBackupSuffix[] = ".strindle-backup";
// What a held directory is opened for: naming files in it and looking into it.
constexpr DWORD kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | SYNCHRONIZE;

constexpr NTSTATUS kInvalidOwner = static_cast<NTSTATUS>(0xC000005AL);   // STATUS_INVALID_OWNER

std::intptr_t I(HANDLE h)
{
    return reinterpret_cast<std::intptr_t>(h);
}

int LastError()
{
    return static_cast<int>(g_sys.GetLastError());
}

bool SameFile(HANDLE first, HANDLE second)
{
    BY_HANDLE_FILE_INFORMATION a, b;
    return g_sys.GetFileInformationByHandle(first, &a) && g_sys.GetFileInformationByHandle(second, &b) &&
        a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
        a.nFileIndexLow == b.nFileIndexLow;
}

// Opens or creates leaf inside the held directory, never following a symlink or reparse point at that
// name. disposition is NtCreateFile's (FILE_OPEN, FILE_CREATE); sd the new file's security.
int OpenInDirectory(HANDLE dir, const char* leaf, ACCESS_MASK access, ULONG share, ULONG disposition,
                    PSECURITY_DESCRIPTOR sd, HANDLE& h, NTSTATUS* pStatus = nullptr,
                    ULONG attributes = FILE_ATTRIBUTE_NORMAL)
{
    std::wstring name = win32::WideOf(leaf);
    UNICODE_STRING us;
    us.Buffer = name.data();
    us.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    us.MaximumLength = us.Length;
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, dir, sd);
    IO_STATUS_BLOCK io = {};
    h = INVALID_HANDLE_VALUE;
    const NTSTATUS status = g_sys.NtCreateFile(
        &h, access | SYNCHRONIZE, &oa, &io, nullptr, attributes, share, disposition,
        FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (pStatus)
        *pStatus = status;
    if (status < 0) {
        h = INVALID_HANDLE_VALUE;
        return static_cast<int>(win32::ErrorOfStatus(status));
    }
    return 0;
}

// The full name of what h is open on where the system's GetFinalPathNameByHandleW failed with err:
// Wine's reads the name into a buffer of MAX_PATH characters, so a long one fails there. The
// object's own name, in Wine's form \??\C:\..., is the same name; any other form gives err.
int LongFinalPath(HANDLE h, CString& strPath, int err)
{
    using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    static const auto s_query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    std::vector<unsigned char> buf(sizeof(UNICODE_STRING) + 0x10000 * sizeof(wchar_t));
    ULONG n = 0;
    if (!s_query ||
        s_query(h, static_cast<OBJECT_INFORMATION_CLASS>(1) /* ObjectNameInformation */, buf.data(),
                static_cast<ULONG>(buf.size()), &n) < 0)
        return err;
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buf.data());
    const std::wstring nt(name->Buffer, name->Length / sizeof(wchar_t));
    if (nt.size() < 7 || nt.compare(0, 4, L"\\??\\") != 0 || nt[5] != L':')
        return err;
    strPath = CString(win32::Wtf8Of(L"\\\\?\\" + nt.substr(4)));
    return 0;
}

// The full name of what h is open on, symlinks and reparse points resolved.
int FinalPath(HANDLE h, CString& strPath)
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = g_sys.GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return LongFinalPath(h, strPath, LastError());
        if (n < buf.size()) {
            strPath = CString(win32::Wtf8Of(buf.data(), n));
            return 0;
        }
        buf.resize(n + 1);
    }
}

// Holds the directory strDir names, following symlinks as a plain open would.
int OpenDirectory(const CString& strDir, CFile& dir)
{
    const HANDLE h = g_sys.CreateFileW(win32::FileSystemName(strDir).c_str(), kDirectoryAccess, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    dir.Attach(I(h), strDir);
    BY_HANDLE_FILE_INFORMATION info;
    if (!g_sys.GetFileInformationByHandle(h, &info))
        return LastError();
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_PATH_NOT_FOUND;
}

// Two names in one directory that lead to one file there: equal but for letter case, compared
// ordinally as the file system compares them.
bool SameLeaf(const char* pszFirst, const char* pszSecond)
{
    const std::wstring first = win32::WideOf(pszFirst), second = win32::WideOf(pszSecond);
    return ::CompareStringOrdinal(first.data(), static_cast<int>(first.size()), second.data(),
                                  static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

// Marks the open file for deletion when its last handle closes, or clears that mark.
BOOL SetDeleteOnClose(HANDLE h, BOOL bDelete)
{
    FILE_DISPOSITION_INFO info = {};
    info.DeleteFile = static_cast<BOOLEAN>(bDelete);
    return g_sys.SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info);
}

// A security descriptor with the DACL and group of sd and no owner: what a caller who may not
// give the output's owner to a new file creates it with.
struct WithoutOwner
{
    SECURITY_DESCRIPTOR sd;
    explicit WithoutOwner(PSECURITY_DESCRIPTOR from)
    {
        ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        if (::GetSecurityDescriptorDacl(from, &present, &dacl, &defaulted) && present)
            ::SetSecurityDescriptorDacl(&sd, TRUE, dacl, FALSE);
        PSID group = nullptr;
        if (::GetSecurityDescriptorGroup(from, &group, &defaulted) && group)
            ::SetSecurityDescriptorGroup(&sd, group, FALSE);
    }
};

// TRUE when the program runs under Wine, whose ntdll names itself.
bool IsWine()
{
    static const bool s_wine = ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    return s_wine;
}

// The security descriptor sd, for a new file that is to have it, as Wine needs it. Wine keeps no
// descriptor of its own for a file: it makes one up from the Unix mode each time it is read, and
// makes the mode of a new file up from the descriptor it is created with. Read access there
// stands for reading and executing alike, so an entry that lets everyone read would give others
// the execute bit the output's mode did not give them. Under Wine, every entry that lets everyone
// in loses the right to execute; the descriptor then read back is the output's again, since Wine
// adds the execute right to a readable file's entries. Elsewhere the descriptor is sd, untouched:
// Windows keeps it as it is.
class ForNewFile
{
public:
    explicit ForNewFile(PSECURITY_DESCRIPTOR from) : m_given(from)
    {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        if (!from || !IsWine() || !::GetSecurityDescriptorDacl(from, &present, &dacl, &defaulted) || !present || !dacl)
            return;
        ::InitializeSecurityDescriptor(&m_sd, SECURITY_DESCRIPTOR_REVISION);
        PSID sid = nullptr;
        if (::GetSecurityDescriptorOwner(from, &sid, &defaulted) && sid)
            ::SetSecurityDescriptorOwner(&m_sd, Keep(m_owner, sid), FALSE);
        if (::GetSecurityDescriptorGroup(from, &sid, &defaulted) && sid)
            ::SetSecurityDescriptorGroup(&m_sd, Keep(m_group, sid), FALSE);
        const auto* bytes = reinterpret_cast<const unsigned char*>(dacl);
        m_acl.assign(bytes, bytes + dacl->AclSize);
        auto* acl = reinterpret_cast<PACL>(m_acl.data());
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        if (!::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
            return;
        GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
        for (DWORD i = 0; i < acl->AceCount; ++i) {
            void* p = nullptr;
            if (!::GetAce(acl, i, &p) || static_cast<ACE_HEADER*>(p)->AceType != ACCESS_ALLOWED_ACE_TYPE)
                continue;
            auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(p);
            if (!::EqualSid(&ace->SidStart, everyone))
                continue;
            ::MapGenericMask(&ace->Mask, &mapping);
            ace->Mask &= ~static_cast<ACCESS_MASK>(FILE_EXECUTE);
        }
        ::FreeSid(everyone);
        ::SetSecurityDescriptorDacl(&m_sd, TRUE, acl, FALSE);
        m_given = &m_sd;
    }
    ForNewFile(const ForNewFile&) = delete;
    ForNewFile& operator=(const ForNewFile&) = delete;

    PSECURITY_DESCRIPTOR Get() const { return m_given; }

private:
    static PSID Keep(std::vector<unsigned char>& buf, PSID sid)
    {
        buf.resize(::GetLengthSid(sid));
        ::CopySid(static_cast<DWORD>(buf.size()), buf.data(), sid);
        return buf.data();
    }

    PSECURITY_DESCRIPTOR m_given;
    SECURITY_DESCRIPTOR m_sd = {};
    std::vector<unsigned char> m_owner, m_group, m_acl;
};

// A security descriptor that lets the caller in and no one else.
struct CallerOnly
{
    SECURITY_DESCRIPTOR sd;
    std::vector<unsigned char> user;
    std::vector<unsigned char> acl;
    CallerOnly()
    {
        ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        HANDLE token = nullptr;
        DWORD size = 0;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            user.resize(size);
            if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size))
                user.clear();
            ::CloseHandle(token);
        }
        const PSID sid = user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
        acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + (sid ? ::GetLengthSid(sid) : 0));
        auto* dacl = reinterpret_cast<PACL>(acl.data());
        ::InitializeAcl(dacl, static_cast<DWORD>(acl.size()), ACL_REVISION);
        if (sid)
            ::AddAccessAllowedAce(dacl, ACL_REVISION, FILE_ALL_ACCESS, sid);
        ::SetSecurityDescriptorDacl(&sd, TRUE, dacl, FALSE);
    }
};

// Creates a new file exclusively under a random name in the held directory, with security sd.
int CreateNamed(HANDLE dir, PSECURITY_DESCRIPTOR sd, ULONG attributes, HANDLE& h, std::string& name, NTSTATUS& status)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (const int err = PathTempName(name))
            return err;
        // Others may not open it; it is renamed through this handle, over the output at the end.
        const int err = OpenInDirectory(dir, name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                        FILE_CREATE, sd, h, &status, attributes);
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
            return err;
    }
    return ERROR_FILE_EXISTS;
}

// Opens the output again by its name in the held directory, for reading too where that is allowed by
// now (the input, which kept it from being read, is closed before the commit); fails when the
// name no longer leads to the file that was, whose identity is in before.
int Reopen(staging::Target& target, const BY_HANDLE_FILE_INFORMATION& before)
{
    HANDLE h;
    const HANDLE dir = H(target.dir.m_hFile);
    int err = OpenInDirectory(dir, target.strLeaf, GENERIC_READ | GENERIC_WRITE, kShareAll, FILE_OPEN, nullptr, h);
    const BOOL bReadable = err == 0;
    if (err != 0)
        err = OpenInDirectory(dir, target.strLeaf, GENERIC_WRITE | READ_CONTROL, kShareAll, FILE_OPEN, nullptr, h);
    if (err != 0)
        return err;
    BY_HANDLE_FILE_INFORMATION after;
    if (!g_sys.GetFileInformationByHandle(h, &after) || after.dwVolumeSerialNumber != before.dwVolumeSerialNumber ||
        after.nFileIndexHigh != before.nFileIndexHigh || after.nFileIndexLow != before.nFileIndexLow) {
        g_sys.CloseHandle(h);
        return ERROR_FILE_INVALID;   // another file has the name now: nothing is written to it
    }
    target.node.Attach(I(h), target.strPath);
    target.bReadable = bReadable;
    return 0;
}

// Reads what the temporary file takes from the existing output: its security descriptor into sd
// (temp.nSecurityError where it cannot be read; the caller frees sd) and its attributes.
int ReadOutputSecurity(const staging::Target& target, PSECURITY_DESCRIPTOR& sd, DWORD& attributes,
                       staging::TempState& temp)
{
    // From its creation on, the new file is no more open than the output: it gets the output's
    // own owner, group and access-control list, read from the file checked, not by its name.
    temp.nSecurityError = static_cast<int>(
        g_sys.GetSecurityInfo(H(target.node.m_hFile), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &sd));
    BY_HANDLE_FILE_INFORMATION info;
    if (!g_sys.GetFileInformationByHandle(H(target.node.m_hFile), &info)) {
        if (sd) {
            ::LocalFree(sd);
            sd = nullptr;
        }
        return LastError();
    }
    attributes = info.dwFileAttributes;
    return 0;
}

// Creates the named temporary file in the directory: with sd's owner, group and access-control
// list, less the owner where the caller may not give another's; private to the caller where
// the output's could not be read.
int CreateSecured(HANDLE dir, PSECURITY_DESCRIPTOR sd, ULONG created, staging::TempState& temp, HANDLE& h,
                  std::string& name)
{
    NTSTATUS status = 0;
    if (temp.nSecurityError != 0) {
        // Written all the same, for the run to end as it would, and then dropped: private meanwhile.
        CallerOnly closed;
        return CreateNamed(dir, &closed.sd, created, h, name, status);
    }
    const ForNewFile given(sd);
    int err = CreateNamed(dir, given.Get(), created, h, name, status);
    if (sd && status == kInvalidOwner) {
        // Only a caller with the right to restore files may give a new file another's owner.
        WithoutOwner withoutOwner(given.Get());
        err = CreateNamed(dir, &withoutOwner.sd, created, h, name, status);
        temp.bFaithful = FALSE;
    }
    return err;
}

// Gives the new file h what the output's attributes ask of its storage; where it cannot be
// stored as the output is, the temporary file is not a faithful copy.
void MatchStorage(HANDLE h, DWORD attributes, staging::TempState& temp)
{
    if (attributes & FILE_ATTRIBUTE_ENCRYPTED) {
        // Its content is encrypted by whoever wrote it: written into the output itself.
        temp.bFaithful = FALSE;
    } else if (attributes & FILE_ATTRIBUTE_COMPRESSED) {
        USHORT format = COMPRESSION_FORMAT_DEFAULT;
        DWORD n = 0;
        if (!g_sys.DeviceIoControl(h, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &n, nullptr))
            temp.bFaithful = FALSE;
    }
}

// The last-write time that marks a backup of the file open in output: a time in the 97 days after
// 2 January 1980 on an even second, made from the file's volume and index; a finished write's two
// seconds later. 0 where the file cannot be told.
LONGLONG MarkTime(HANDLE output, bool bFinished)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!g_sys.GetFileInformationByHandle(output, &info))
        return 0;
    const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const unsigned long long id = (info.dwVolumeSerialNumber * 0x9e3779b97f4a7c15ULL) ^ index;
    constexpr LONGLONG kSecond = 10000000;                  // FILETIME counts 100 ns
    constexpr LONGLONG kMarkEpoch = 119601216000000000LL;   // 1980-01-02 00:00:00 UTC
    return kMarkEpoch + static_cast<LONGLONG>((id * 0x9e3779b97f4a7c15ULL) % (1u << 21)) * 4 * kSecond +
        (bFinished ? 2 * kSecond : 0);
}

// Gives the backup h the mark of the file open in output.
int MarkBackup(HANDLE h, HANDLE output, bool bFinished)
{
    FILE_BASIC_INFO basic = {};   // zero times and attributes stay as they are
    basic.LastWriteTime.QuadPart = MarkTime(output, bFinished);
    if (basic.LastWriteTime.QuadPart == 0)
        return LastError();
    return g_sys.SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) ? 0 : LastError();
}

// Renames the open file h to leaf in the held directory dir, over a file there only where bReplace.
int RenameHandle(HANDLE h, HANDLE dir, const char* leaf, bool bReplace)
{
    const std::wstring wide = win32::WideOf(leaf);
    std::vector<unsigned char> buf(sizeof(FILE_RENAME_INFORMATION) + wide.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buf.data());
    info->ReplaceIfExists = bReplace ? TRUE : FALSE;
    info->RootDirectory = dir;
    info->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, wide.data(), info->FileNameLength);
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status =
        g_sys.NtSetInformationFile(h, &io, info, static_cast<ULONG>(buf.size()), FileRenameInformation);
    return status >= 0 ? 0 : static_cast<int>(win32::ErrorOfStatus(status));
}

}   // namespace

namespace staging {

const int kErrorIsDirectory = ERROR_ACCESS_DENIED;
const int kErrorExists = ERROR_ALREADY_EXISTS;

int RandomBytes(unsigned char (&random)[8])
{
    return g_sys.RtlGenRandom(random, sizeof random) ? 0 : ERROR_GEN_FAILURE;
}

namespace {

// TRUE where name is there, yet cannot be opened as a file: a symlink that leads to no file. Windows
// lists such a symlink; Wine lists none, but tells it from nothing there by the error.
bool IsDanglingLink(const std::wstring& name)
{
    WIN32_FIND_DATAW found;
    const HANDLE h = g_sys.FindFirstFileW(name.c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        g_sys.FindClose(h);
        return true;
    }
    return g_sys.GetLastError() == ERROR_NO_MORE_FILES;
}

// TRUE where the file h is open on is empty and was made no earlier than just before now. Wine says
// that a create through a symlink that led to no file opened an existing one: the symlink was there.
bool IsJustCreated(HANDLE h, const FILETIME& now)
{
    FILE_BASIC_INFO basic;
    LARGE_INTEGER size;
    if (!g_sys.GetFileSizeEx(h, &size) || size.QuadPart != 0 ||
        !g_sys.GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return false;
    // The file system's clock may run up to a tick behind the system's.
    const LONGLONG nBefore = (static_cast<LONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - 100000;
    return basic.ChangeTime.QuadPart >= nBefore;
}

// Where the symlink name leads: the file a create through it makes, asked of the system by making it
// and, where nothing was there, removing it again at once. The target is that missing name in that
// directory; where a file is there by now, it is found as any file is. Fails where a create through
// the symlink would fail: where the directory it leads to is missing, among others.
int ResolveThroughLink(const std::wstring& name, const char* pszName, Target& target)
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const HANDLE h = g_sys.CreateFileW(name.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    const bool existed = g_sys.GetLastError() == ERROR_ALREADY_EXISTS && !IsJustCreated(h, now);
    CString strFinal;
    const int err = FinalPath(h, strFinal);
    if (!existed) {
        FILE_DISPOSITION_INFO gone = {TRUE};
        g_sys.SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    g_sys.CloseHandle(h);
    if (err != 0)
        return err;
    target.bThroughDangling = FALSE;
    if (existed)
        return Resolve(pszName, target);
    target.kind = Kind::missing;
    target.strPath = strFinal;
    target.strLeaf = PathBaseName(strFinal);
    return OpenDirectory(PathDirectory(strFinal), target.dir);
}

// Resolve where nothing can be opened at the full name strFull: a missing file in the directory it
// names, or where a symlink that leads to no file is there, the name that symlink gives.
int ResolveMissing(const std::wstring& name, const char* pszName, const CString& strFull, Target& target)
{
    if (target.bThroughDangling && IsDanglingLink(name))
        return ResolveThroughLink(name, pszName, target);
    target.kind = Kind::missing;
    if (const int e = OpenDirectory(PathDirectory(strFull), target.dir))
        return e;
    CString strDir;
    if (const int e = FinalPath(H(target.dir.m_hFile), strDir))
        return e;
    target.strPath = PathJoin(strDir, target.strLeaf);
    return 0;
}

}   // namespace

int Resolve(const char* pszName, Target& target)
{
    target.strPath = pszName;
    target.strLeaf = PathBaseName(pszName);
    if (win32::IsDeviceName(pszName)) {
        target.kind = Kind::device;
        return 0;
    }
    // Made absolute and normalised once, before it is taken apart into directory and leaf.
    const std::wstring name = win32::FileSystemName(pszName);
    if (name.empty())
        return LastError();
    const CString strFull(win32::Wtf8Of(name));
    target.strLeaf = PathBaseName(strFull);
    // Symlinks and reparse points are followed to the file they lead to, which gets the content; the
    // symlink stays.
    const HANDLE h = g_sys.CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = g_sys.GetLastError();
        if (err != ERROR_FILE_NOT_FOUND)
            return static_cast<int>(err);
        return ResolveMissing(name, pszName, strFull, target);
    }
    target.node.Attach(I(h), pszName);
    if (g_sys.GetFileType(h) != FILE_TYPE_DISK) {
        target.kind = Kind::device;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!g_sys.GetFileInformationByHandle(h, &info))
        return LastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        target.kind = Kind::directory;
        return 0;
    }
    target.kind = Kind::regular;
    CString strFinal;
    if (const int err = FinalPath(h, strFinal))
        return err;
    target.strPath = strFinal;
    target.strLeaf = PathBaseName(strFinal);
    if (const int err = OpenDirectory(PathDirectory(strFinal), target.dir))
        return err;
    // The directory held is the one that holds the file found: its name there leads to that file.
    HANDLE check;
    if (const int err = OpenInDirectory(H(target.dir.m_hFile), target.strLeaf, FILE_READ_ATTRIBUTES, kShareAll,
                                        FILE_OPEN, nullptr, check))
        return err;
    const bool same = SameFile(check, h);
    g_sys.CloseHandle(check);
    return same ? 0 : ERROR_FILE_INVALID;
}

int OpenExisting(Target& target)
{
    if (target.kind == Kind::device) {
        // The one open of a device's name.
        const HANDLE h =
            g_sys.CreateFileW(win32::WideOf(target.strPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return LastError();
        target.node.Attach(I(h), target.strPath);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!g_sys.GetFileInformationByHandle(H(target.node.m_hFile), &info))
        return LastError();
    if (info.dwFileAttributes & kRefusedAttributes)
        return ERROR_ACCESS_DENIED;
    const HANDLE dir = H(target.dir.m_hFile);
    HANDLE h;
    int err = OpenInDirectory(dir, target.strLeaf, GENERIC_READ | GENERIC_WRITE, kShareAll, FILE_OPEN, nullptr, h);
    target.bReadable = err == 0;
    if (err != 0)
        err = OpenInDirectory(dir, target.strLeaf, GENERIC_WRITE | READ_CONTROL, kShareAll, FILE_OPEN, nullptr, h);
    if (err != 0)
        return err;
    // The name may have been given to another file since it was looked up: that one is not written.
    if (!SameFile(h, H(target.node.m_hFile))) {
        g_sys.CloseHandle(h);
        return ERROR_FILE_INVALID;
    }
    target.node.Attach(I(h), target.strPath);
    return 0;
}

int CreateMissing(Target& target)
{
    HANDLE h;
    if (const int err = OpenInDirectory(H(target.dir.m_hFile), target.strLeaf, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ, FILE_CREATE, nullptr, h))
        return err;
    target.node.Attach(I(h), target.strPath);
    return 0;
}

BOOL IsSameFile(const Target& first, const Target& second)
{
    if (first.node.IsOpen() || second.node.IsOpen())
        return first.node.IsOpen() && second.node.IsOpen() && SameFile(H(first.node.m_hFile), H(second.node.m_hFile));
    return first.dir.IsOpen() && second.dir.IsOpen() && SameLeaf(first.strLeaf, second.strLeaf) &&
        SameFile(H(first.dir.m_hFile), H(second.dir.m_hFile));
}

BOOL IsSameFile(const Target& target, const CFile& file)
{
    return target.node.IsOpen() && file.IsOpen() && SameFile(H(target.node.m_hFile), H(file.m_hFile));
}

int CreateTemp(const Target& target, CFile& file, CString& strTemp, TempState& state)
{
    strTemp = CString();
    state = TempState();
    TempState temp;
    DWORD attributes = 0;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (target.kind == Kind::regular) {
        if (const int err = ReadOutputSecurity(target, sd, attributes, temp))
            return err;
    }
    HANDLE h = INVALID_HANDLE_VALUE;
    std::string name;
    // An encrypted output's content, new or kept aside, is never on disk in the clear.
    const ULONG created = (attributes & FILE_ATTRIBUTE_ENCRYPTED) ? FILE_ATTRIBUTE_ENCRYPTED : FILE_ATTRIBUTE_NORMAL;
    const int err = CreateSecured(H(target.dir.m_hFile), sd, created, temp, h, name);
    if (sd)
        ::LocalFree(sd);
    if (err != 0)
        return err;
    // Gone with the process should it end before the commit; where the system cannot mark it,
    // the file is removed on every path but a killed process.
    SetDeleteOnClose(h, TRUE);
    MatchStorage(h, attributes, temp);
    state = temp;
    strTemp = name.c_str();
    file.Attach(I(h), PathJoin(PathDirectory(target.strPath), name.c_str()));
    return 0;
}

// An existing output whose directory refuses a temporary file is not staged anywhere else.
int CreateSpareTemp(const Target& /*target*/, CFile& /*file*/)
{
    return ERROR_NOT_SUPPORTED;
}

// Extents are not shared here: every byte is written.
int ShareExtents(CFile& /*file*/, const CFile& /*source*/)
{
    return ERROR_NOT_SUPPORTED;
}

// No write-back can be started early here: the final FlushFileBuffers writes everything.
const int kNoWriteBack = -1;

int StartWriteBack(CFile& /*file*/, ULONGLONG /*nOffset*/, ULONGLONG /*nCount*/)
{
    return kNoWriteBack;
}

int WaitWriteBack(CFile& /*file*/, ULONGLONG /*nOffset*/, ULONGLONG /*nCount*/)
{
    return kNoWriteBack;
}

// Nothing to note: no file system here shares extents between files (ShareExtents), so no clone is
// ever taken that would need the stamp.
int StampContent(const CFile& /*file*/, ContentStamp& /*stamp*/)
{
    return 0;
}

// Never asked (see StampContent); were it, nothing would be known.
BOOL IsUnchangedSince(const CFile& /*file*/, const ContentStamp& /*stamp*/)
{
    return FALSE;
}

// Only a file marked sparse leaves what a seek skips unallocated; any other gets zeros there.
int AllowHoles(CFile& file)
{
    DWORD n = 0;
    if (!g_sys.DeviceIoControl(H(file.m_hFile), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &n, nullptr))
        return static_cast<int>(g_sys.GetLastError());
    return 0;
}

// Windows' attributes that a new file cannot take are CopyAttributes' to tell.
int CopyFlags(CFile& /*file*/, const Target& /*target*/)
{
    return 0;
}

int CopySyncFlag(CFile& /*file*/, const Target& /*target*/)
{
    return 0;
}

int CopyAttributes(CFile& file, const TempState& state, Target& target, BOOL& bOwnerKept)
{
    bOwnerKept = TRUE;
    if (state.nSecurityError != 0)
        return state.nSecurityError;
    // An owner, a compression or an encryption that a new file cannot be given is kept by writing
    // into the output itself.
    BY_HANDLE_FILE_INFORMATION info;
    if (!g_sys.GetFileInformationByHandle(H(target.node.m_hFile), &info))
        return LastError();
    if (!state.bFaithful) {
        bOwnerKept = FALSE;
        // Written through, with its old content kept aside: read where it may be read by now.
        if (!target.bReadable) {
            target.node.Abort();
            return Reopen(target, info);
        }
        return 0;
    }
    FILE_BASIC_INFO basic = {};   // zero times stay as they are
    basic.CreationTime.LowPart = info.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(info.ftCreationTime.dwHighDateTime);
    // New content is marked for archiving, as a plain write marks it.
    basic.FileAttributes = (info.dwFileAttributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    if (!g_sys.SetFileInformationByHandle(H(file.m_hFile), FileBasicInfo, &basic, sizeof basic))
        return LastError();
    return 0;
}

int Keep(CFile& file, const Target& /*target*/, CString& /*strTemp*/)
{
    return SetDeleteOnClose(H(file.m_hFile), FALSE) ? 0 : LastError();
}

int RenameOver(CFile& file, const CString& /*strTemp*/, Target& target)
{
    // No file that is open can be replaced, the output this run holds included: it is let go for
    // the rename, and taken back, by its identity, should the rename fail.
    BY_HANDLE_FILE_INFORMATION before = {};
    const bool existing = target.node.IsOpen();
    if (existing && !g_sys.GetFileInformationByHandle(H(target.node.m_hFile), &before))
        return LastError();
    target.node.Abort();

    // A name that was free when the run began is taken only while it still is. The rename would
    // replace a symlink that leads to no file (Wine's, at least): one that came meanwhile is a newcomer.
    if (!existing && IsDanglingLink(win32::FileSystemName(target.strPath)))
        return ERROR_ALREADY_EXISTS;
    const int err = RenameHandle(H(file.m_hFile), H(target.dir.m_hFile), target.strLeaf, existing);
    if (err == 0)
        return 0;
    if (!existing)
        return err;
    if (const int reopen = Reopen(target, before))
        return reopen;
    return err;
}

BOOL IsRefusedRename(int err)
{
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_NOT_SAME_DEVICE ||
        err == ERROR_LOCK_VIOLATION;
}

void Discard(CFile& file, const Target& /*target*/, CString& strTemp)
{
    bool marked = true;
    if (file.IsOpen()) {
        // Through the handle, so that only this file goes, whatever its name leads to by now.
        marked = SetDeleteOnClose(H(file.m_hFile), TRUE);
    }
    const CString strPath = file.GetFilePath();
    file.Abort();
    if (!marked && !strTemp.IsEmpty())
        g_sys.DeleteFileW(win32::WideOf(strPath).c_str());   // where the system cannot mark it, it is removed by name
    strTemp = CString();
}

int SyncDirectory(const Target& /*target*/)
{
    // The rename is a change of the directory that the file system's journal records; there is no
    // directory handle to flush on Windows.
    return 0;
}

// A new output is named by the rename at the end, as every temporary file here.
int LinkNew(CFile& /*file*/, const Target& /*target*/)
{
    return ERROR_NOT_SUPPORTED;
}

// The name stays while the file is open; marked, it goes with the last handle, whatever ends the
// process.
int Unname(CFile& file, const Target& /*target*/, CString& /*strTemp*/)
{
    if (file.IsOpen())
        SetDeleteOnClose(H(file.m_hFile), TRUE);
    return 0;
}

BOOL IsAppendOnlyDirectory(const Target& /*target*/)
{
    return FALSE;
}

// A backup is known by a file that has one link and a last-write time made from its output's
// identity: the volume keeps no other mark that Windows and Wine both keep through a crash.
BackupFound FindBackup(const Target& target, CString& strBackup)
{
    const CString name = CString(target.strLeaf.GetString()) + kBackupSuffix;
    HANDLE h;
    if (OpenInDirectory(H(target.dir.m_hFile), name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, nullptr, h) != 0)
        return BackupFound::none;
    strBackup = target.strPath + kBackupSuffix;
    BY_HANDLE_FILE_INFORMATION info;
    BackupFound found = BackupFound::inTheWay;
    if (g_sys.GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1 &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        const LONGLONG written =
            (static_cast<LONGLONG>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
        found = written == MarkTime(H(target.node.m_hFile), false) ? BackupFound::unfinished
            : written == MarkTime(H(target.node.m_hFile), true)    ? BackupFound::finished
                                                                   : BackupFound::unmarked;
    }
    ::CloseHandle(h);
    return found;
}

int CreateBackup(const Target& target, CFile& backup, CString& strBackup, BackupState& state)
{
    if (!target.bReadable)
        return ERROR_ACCESS_DENIED;
    // It gets the output's own owner, group and access-control list from its creation on, or,
    // where the caller may not give that owner, the rest of them.
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (const DWORD err =
            g_sys.GetSecurityInfo(H(target.node.m_hFile), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, nullptr, nullptr, &sd))
        return static_cast<int>(err);
    // An encrypted output's old content is never on disk in the clear.
    BY_HANDLE_FILE_INFORMATION info;
    if (!g_sys.GetFileInformationByHandle(H(target.node.m_hFile), &info)) {
        ::LocalFree(sd);
        return LastError();
    }
    const ULONG created =
        (info.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED) ? FILE_ATTRIBUTE_ENCRYPTED : FILE_ATTRIBUTE_NORMAL;
    const HANDLE dir = H(target.dir.m_hFile);
    HANDLE h = INVALID_HANDLE_VALUE;
    NTSTATUS status = 0;
    // Others may read it, never write or remove it, while the run holds it. Until it is whole it
    // has a temporary name and goes with its last handle, whatever ends the process.
    const ULONG share = FILE_SHARE_READ;
    const ACCESS_MASK access = GENERIC_READ | GENERIC_WRITE | DELETE;
    const ForNewFile given(sd);
    std::string name;
    int err = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < 100 && (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS); ++attempt) {
        if ((err = BackupTempName(name)) != 0)
            break;
        err = OpenInDirectory(dir, name.c_str(), access, share, FILE_CREATE, given.Get(), h, &status, created);
        if (err != 0 && status == kInvalidOwner) {
            WithoutOwner withoutOwner(given.Get());
            err = OpenInDirectory(dir, name.c_str(), access, share, FILE_CREATE, &withoutOwner.sd, h, &status, created);
        }
    }
    ::LocalFree(sd);
    if (err != 0)
        return err;
    if (!SetDeleteOnClose(h, TRUE)) {
        err = LastError();
        ::CloseHandle(h);
        return err;
    }
    state.hDir = target.dir.m_hFile;
    state.hOutput = target.node.m_hFile;
    state.strLeaf = CString(target.strLeaf.GetString()) + kBackupSuffix;
    strBackup = target.strPath + kBackupSuffix;
    backup.Attach(I(h), strBackup);
    return 0;
}

// The content is flushed, then the file keeps itself and takes its name, over nothing. On NTFS the
// rename is in the volume's log and lasts once that is written; no directory handle can be
// flushed. Under Wine it is a rename(2) that nothing syncs: the host file system's own commit
// makes it last.
int KeepBackup(CFile& backup, BackupState& state)
{
    const HANDLE h = H(backup.m_hFile);
    if (const int err = MarkBackup(h, H(state.hOutput), false))
        return err;
    if (!g_sys.FlushFileBuffers(h))
        return LastError();
    if (!SetDeleteOnClose(h, FALSE))
        return LastError();
    if (const int err = RenameHandle(h, H(state.hDir), state.strLeaf, false)) {
        SetDeleteOnClose(h, TRUE);
        return err;
    }
    return 0;
}

// Room past the end is allocated without moving the end, where the file system can; none is asked
// where the content does not grow, since an allocation below the end would cut the file there.
// Only a full disk is an answer: anything else (Wine implements no such call) tells nothing.
int ReserveSpace(CFile& file, ULONGLONG nLength)
{
    const HANDLE h = H(file.m_hFile);
    LARGE_INTEGER size;
    if (!g_sys.GetFileSizeEx(h, &size) || nLength <= static_cast<ULONGLONG>(size.QuadPart))
        return 0;
    FILE_ALLOCATION_INFO info;
    info.AllocationSize.QuadPart = static_cast<LONGLONG>(nLength);
    if (g_sys.SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info))
        return 0;
    const DWORD err = g_sys.GetLastError();
    return err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL ? static_cast<int>(err) : 0;
}

int FinishBackup(CFile& backup, BackupState& state)
{
    const HANDLE h = H(backup.m_hFile);
    if (const int err = MarkBackup(h, H(state.hOutput), true))
        return err;
    return g_sys.FlushFileBuffers(h) ? 0 : LastError();
}

int RemoveBackup(CFile& backup, CString& strBackup, BackupState& /*state*/)
{
    if (backup.IsOpen())
        SetDeleteOnClose(H(backup.m_hFile), TRUE);
    backup.Abort();
    strBackup = CString();
    return 0;
}

void LeaveBackup(CFile& backup, BackupState& /*state*/)
{
    backup.Abort();
}

// No signal ends this program halfway through a write.
void HoldTermination(BOOL /*bHold*/)
{
}

}   // namespace staging
