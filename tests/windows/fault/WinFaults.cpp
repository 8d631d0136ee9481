// The fault injector: wraps the Win32 backend's call table and tracks which handle is which file.
#include "WinFaults.h"
#include "SysCalls.h"
#include <algorithm>
#include <cstring>
#include <winioctl.h>
#include <sddl.h>
#include <map>
#include <stdexcept>

using win32::g_realSys;

namespace winfault {
namespace {

// One fault row with its running counters. Match and the replacement functions update these as
// calls arrive, and Injector::Fired reads the last one back.
struct Armed
{
    Fault fault;
    // Stays 0 for a byte-counted fault, because Match returns such a fault before it gets to the
    // counting.
    int seen = 0;          // matching calls so far
    long long moved = 0;   // bytes read or written through a byte-counted fault
    // Counts the times the fault took effect, not the times it matched: a byte-counted fault adds
    // nothing while transfers still fit in its budget.
    int fired = 0;
};

// Everything one Injector keeps while it is installed. The constructor fills it by position, so
// the order of the fields must agree with the initializer list there.
struct State
{
    std::string input, target, log;
    std::vector<Armed> faults;
    // Filled by the two create replacements when they succeed and emptied by CloseHandle_. A
    // handle missing from it counts as Role::other.
    std::map<HANDLE, Role> handles;
    std::vector<std::string> trace;
    unsigned random = 0;        // names handed out so far
    bool tempCreated = false;   // the run's first temporary file exists
    std::string tempSecurity;
    std::string backupSecurity;   // what the backup was created with
    // The attributes passed with each successful native create or open of a temp or backup, in
    // call order.
    std::vector<DWORD> tempCreations;
    // The attributes last requested through FileBasicInfo on the temporary file; the invalid value
    // means that none were requested.
    DWORD tempAttributes = INVALID_FILE_ATTRIBUTES;
};

// Set exactly while an Injector exists. The replacement functions get no context argument, so they
// reach their state through this pointer and use it without a null check.
State* s_state = nullptr;

const char* NameOf(Role r)
{
    switch (r) {
    case Role::input: return "input";
    case Role::temp: return "temp";
    case Role::backup: return "backup";
    case Role::target: return "target";
    case Role::log: return "log";
    default: return "other";
    }
}

// The last part of a name, in lower case: names are told apart as the system compares them.
std::string Leaf(const std::string& path)
{
    const size_t sep = path.find_last_of("\\/");
    std::string leaf = sep == std::string::npos ? path : path.substr(sep + 1);
    for (char& c : leaf)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return leaf;
}

// Works out what a file is from its name and the access asked for. The order of the tests matters,
// since one name can satisfy several of them.
Role RoleOfPath(const std::string& path, DWORD access)
{
    // Must come before the shorter ".strindle-" test, which this name would also pass. An open
    // that asks for neither generic read nor generic write gets no role.
    if (path.find(".strindle-backup") != std::string::npos)
        return (access & (GENERIC_READ | GENERIC_WRITE)) ? Role::backup : Role::other;
    // Until a temporary file has been created, such a name is the temp; afterwards it is a backup.
    // A failed create leaves the flag unset, so a retry under another name still counts as the
    // temp.
    if (path.find(".strindle-") != std::string::npos)
        return s_state->tempCreated ? Role::backup : Role::temp;
    if (!(access & (GENERIC_READ | GENERIC_WRITE)))
        return Role::other;
    const std::string leaf = Leaf(path);
    const bool input = leaf == Leaf(s_state->input);
    // Input and output may be one name: the input is the handle that only reads.
    if (input && (access & GENERIC_READ) && !(access & GENERIC_WRITE))
        return Role::input;
    if (leaf == Leaf(s_state->target))
        return Role::target;
    if (!s_state->log.empty() && leaf == Leaf(s_state->log))
        return Role::log;
    // Reached when the input is opened for writing and the target has a different name.
    if (input)
        return Role::input;
    return Role::other;
}

Role RoleOfHandle(HANDLE h)
{
    const auto it = s_state->handles.find(h);
    return it == s_state->handles.end() ? Role::other : it->second;
}

// The fault that applies to this call, counting it; null when the call goes through unchanged.
Armed* Match(Call call, Role role, DWORD creation = 0)
{
    // The first row that applies wins, and rows behind it do not count that call. With row A at
    // nth 1, times 1 and row B at nth 2 for the same call, call 1 fires A, call 2 only brings B to
    // 1, and call 3 fires B.
    for (Armed& a : s_state->faults) {
        // A row whose creation is 0 accepts any disposition. A row that names one cannot match
        // calls that pass none.
        if (a.fault.call != call || a.fault.role != role || (a.fault.creation && a.fault.creation != creation))
            continue;
        // A byte-counted fault applies to every matching call; Transfer decides from the bytes
        // moved so far whether anything changes.
        if (a.fault.after >= 0)
            return &a;
        ++a.seen;
        // The window is nth up to, but not including, nth + times. With nth 2 and times 1, seen 1
        // fails the first test, 2 fires, and 3 < 3 is false. With times 0 the fault lasts from nth
        // onwards.
        if (a.seen >= a.fault.nth && (a.fault.times == 0 || a.seen < a.fault.nth + a.fault.times))
            return &a;
    }
    return nullptr;
}

// A fault that holds the call rather than failing it: runs its hold, and lets the call go through.
bool Held(Armed* a)
{
    if (!a || !a->fault.hold)
        return false;
    ++a->fired;
    a->fault.hold();
    return true;
}

BOOL Fail(Armed* a)
{
    ++a->fired;
    SetLastError(a->fault.err);   // the caller reads it with GetLastError, as after a real failure
    return FALSE;
}

// Moves bytes through fault a (none: unchanged): shortened, failed, or cut off after a byte count.
BOOL Transfer(Armed* a, HANDLE h, void* buf, DWORD count, DWORD* done, bool isWrite)
{
    auto real = [&](DWORD n) {
        return isWrite ? g_realSys.WriteFile(h, buf, n, done, nullptr) : g_realSys.ReadFile(h, buf, n, done, nullptr);
    };
    if (!a || count == 0)
        return real(count);
    if (a->fault.after >= 0) {
        // With after 10 and calls of 8 bytes, the first moves 8, the second is cut to the 2 left,
        // and the third finds 0 left and drops to the err handling below.
        const long long left = a->fault.after - a->moved;
        if (left > 0) {
            // The cast is sound only because left is positive here; a negative value would turn
            // into a huge unsigned one.
            if (static_cast<unsigned long long>(left) < count) {
                ++a->fired;
                count = static_cast<DWORD>(left);
            }
            const BOOL ok = real(count);
            // Adds what was really moved, not what was asked for, so a short read at the end of a
            // file uses up only its own bytes.
            if (ok)
                a->moved += *done;
            return ok;
        }
    } else if (a->fault.shortTo > 0) {
        ++a->fired;
        // A shortened transfer still reports the real call's result; the fault's err plays no
        // part.
        return real(std::min(count, a->fault.shortTo));
    }
    // With err 0 the call succeeds but moves nothing, which a reader of a file sees as its end.
    if (a->fault.err == 0) {
        ++a->fired;
        *done = 0;
        return TRUE;
    }
    *done = 0;
    return Fail(a);
}

// Keeps only the low byte of each character, so ASCII names survive unchanged. The result serves
// for roles and the trace; the real call still gets the wide name.
std::string Narrow(const wchar_t* pwsz)
{
    std::string s;
    while (*pwsz)
        s += static_cast<char>(*pwsz++);
    return s;
}

HANDLE WINAPI CreateFileW_(LPCWSTR wname, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD creation,
                           DWORD flags, HANDLE templ)
{
    const std::string name = Narrow(wname);
    const Role role = RoleOfPath(name, access);
    // Recorded before the fault is looked up, so an attempt that is made to fail shows in the
    // trace too.
    if (role == Role::temp || (role == Role::target && (access & GENERIC_WRITE)))
        s_state->trace.push_back(std::string("create ") + NameOf(role) + " " + Leaf(name));
    Armed* a = Match(Call::createFile, role, creation);
    if (a && !Held(a)) {
        Fail(a);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = g_realSys.CreateFileW(wname, access, share, sa, creation, flags, templ);
    // The system reuses handle values, so this assignment must replace any older role for the same
    // value.
    if (h != INVALID_HANDLE_VALUE)
        s_state->handles[h] = role;
    return h;
}

// The NTSTATUS that stands for a Win32 error in a fault.
NTSTATUS StatusOf(DWORD err)
{
    switch (err) {
    case ERROR_ACCESS_DENIED: return static_cast<NTSTATUS>(0xC0000022L);
    case ERROR_SHARING_VIOLATION: return static_cast<NTSTATUS>(0xC0000043L);
    case ERROR_FILE_NOT_FOUND: return static_cast<NTSTATUS>(0xC0000034L);
    case ERROR_PATH_NOT_FOUND: return static_cast<NTSTATUS>(0xC000003AL);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return static_cast<NTSTATUS>(0xC0000035L);
    case ERROR_INVALID_OWNER: return static_cast<NTSTATUS>(0xC000005AL);
    case ERROR_DISK_FULL: return static_cast<NTSTATUS>(0xC000007FL);
    case ERROR_NOT_SAME_DEVICE: return static_cast<NTSTATUS>(0xC00000D4L);
    case ERROR_LOCK_VIOLATION: return static_cast<NTSTATUS>(0xC0000054L);
    case ERROR_INVALID_PARAMETER: return static_cast<NTSTATUS>(0xC000000DL);
    default: return static_cast<NTSTATUS>(0xC0000185L);   // STATUS_IO_DEVICE_ERROR
    }
}

// CreateFileW's disposition for NtCreateFile's, so that one fault row covers both.
DWORD CreationOf(ULONG disposition)
{
    switch (disposition) {
    case FILE_CREATE: return CREATE_NEW;
    case FILE_OPEN: return OPEN_EXISTING;
    case FILE_OPEN_IF: return OPEN_ALWAYS;
    case FILE_OVERWRITE_IF: return CREATE_ALWAYS;
    default: return TRUNCATE_EXISTING;
    }
}

std::string Narrow(const UNICODE_STRING* us)
{
    std::string s;
    // Length counts bytes and the buffer need not end in a null, so the loop goes by length: 10
    // bytes are 5 characters.
    if (us && us->Buffer)
        for (USHORT i = 0; i < us->Length / sizeof(wchar_t); ++i)
            s += static_cast<char>(us->Buffer[i]);
    return s;
}

NTSTATUS NTAPI NtCreateFile_(PHANDLE h, ACCESS_MASK access, POBJECT_ATTRIBUTES oa, PIO_STATUS_BLOCK io,
                             PLARGE_INTEGER size, ULONG attrs, ULONG share, ULONG disposition, ULONG options, PVOID ea,
                             ULONG eaLength)
{
    const std::string name = Narrow(oa->ObjectName);
    const Role role = RoleOfPath(name, access);
    if (role == Role::temp || role == Role::backup || (role == Role::target && (access & GENERIC_WRITE)))
        s_state->trace.push_back(std::string("create ") + NameOf(role) + " " + Leaf(name));
    Armed* a = Match(Call::createFile, role, CreationOf(disposition));
    if (a && !Held(a)) {
        // Counted here instead of through Fail, since the result is a status and the thread's last
        // error is left alone.
        ++a->fired;
        return StatusOf(a->fault.err);
    }
    const NTSTATUS status =
        g_realSys.NtCreateFile(h, access, oa, io, size, attrs, share, disposition, options, ea, eaLength);
    // Non-negative statuses are the successful ones, and only then does *h hold a handle to
    // record.
    if (status >= 0) {
        s_state->handles[*h] = role;
        // Taken from the descriptor the caller passed, not read back from the file, so it shows
        // the protection asked for at creation.
        if (role == Role::temp)
            s_state->tempSecurity = SecurityText(oa->SecurityDescriptor);
        // Opening an existing backup must not replace the text recorded when it was created.
        if (role == Role::backup && disposition == FILE_CREATE)
            s_state->backupSecurity = SecurityText(oa->SecurityDescriptor);
        if (role == Role::temp || role == Role::backup)
            s_state->tempCreations.push_back(attrs);
        // Once set it stays set, and it changes how RoleOfPath reads later ".strindle-" names. The
        // role of this call was settled before.
        s_state->tempCreated = s_state->tempCreated || role == Role::temp;
    }
    return status;
}

BOOL WINAPI ReadFile_(HANDLE h, LPVOID buf, DWORD count, LPDWORD done, LPOVERLAPPED ov)
{
    if (ov)
        throw std::logic_error("overlapped reads are not expected");
    Armed* a = Match(Call::readFile, RoleOfHandle(h));
    return Transfer(Held(a) ? nullptr : a, h, buf, count, done, false);
}

BOOL WINAPI WriteFile_(HANDLE h, LPCVOID buf, DWORD count, LPDWORD done, LPOVERLAPPED ov)
{
    if (ov)
        throw std::logic_error("overlapped writes are not expected");
    Armed* a = Match(Call::writeFile, RoleOfHandle(h));
    // The cast only lets reads and writes share Transfer, which hands the buffer to the real
    // WriteFile and does not write to it.
    return Transfer(Held(a) ? nullptr : a, h, const_cast<void*>(buf), count, done, true);
}

BOOL WINAPI FlushFileBuffers_(HANDLE h)
{
    const Role role = RoleOfHandle(h);
    s_state->trace.push_back(std::string("flush ") + NameOf(role));
    if (Armed* a = Match(Call::flush, role))
        return Fail(a);
    return g_realSys.FlushFileBuffers(h);
}

BOOL WINAPI CloseHandle_(HANDLE h)
{
    const Role role = RoleOfHandle(h);
    if (role == Role::temp)
        s_state->trace.push_back("close temp");
    // The role is looked up first, then forgotten before the close frees the value for reuse; a
    // handle obtained another way could otherwise inherit it.
    s_state->handles.erase(h);
    Armed* a = Match(Call::close, role);
    const BOOL ok = g_realSys.CloseHandle(h);   // a failed close still releases the handle
    return a ? Fail(a) : ok;
}

NTSTATUS NTAPI NtSetInformationFile_(HANDLE h, PIO_STATUS_BLOCK io, PVOID info, ULONG length,
                                     FILE_INFORMATION_CLASS cls)
{
    if (cls != FileRenameInformation)
        throw std::logic_error("an unexpected information class");
    const auto* rename = static_cast<const FILE_RENAME_INFORMATION*>(info);
    std::string to;
    // FileNameLength is in bytes and the name is not necessarily terminated, so the end comes from
    // the length.
    for (ULONG i = 0; i < rename->FileNameLength / sizeof(wchar_t); ++i)
        to += static_cast<char>(rename->FileName[i]);
    // The role is that of the file being moved; the trace line pairs it with the new name. The
    // handle keeps this role after the rename.
    const Role role = RoleOfHandle(h);
    s_state->trace.push_back(std::string("move ") + NameOf(role) + " " + Leaf(to));
    Armed* a = Match(Call::move, role);
    if (a && !Held(a)) {
        ++a->fired;
        return StatusOf(a->fault.err);
    }
    return g_realSys.NtSetInformationFile(h, io, info, length, cls);
}

BOOL WINAPI DeleteFileW_(LPCWSTR wname)
{
    const std::string name = Narrow(wname);
    // A delete has no access mask, so write access is assumed. When input and output share a name,
    // the delete is therefore put down to the target.
    const Role role = RoleOfPath(name, GENERIC_WRITE);
    s_state->trace.push_back(std::string("delete ") + NameOf(role) + " " + Leaf(name));
    if (Armed* a = Match(Call::remove, role))
        return Fail(a);
    return g_realSys.DeleteFileW(wname);
}

BOOL WINAPI SetFilePointerEx_(HANDLE h, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD method)
{
    if (Armed* a = Match(Call::seek, RoleOfHandle(h)))
        return Fail(a);
    return g_realSys.SetFilePointerEx(h, to, at, method);
}

BOOL WINAPI SetFileInformationByHandle_(HANDLE h, FILE_INFO_BY_HANDLE_CLASS cls, LPVOID info, DWORD size)
{
    // Each class has its own kind of fault, and an unlisted class throws instead of slipping past
    // uncounted.
    const Call call = cls == FileDispositionInfo ? Call::setDisposition
        : cls == FileBasicInfo                   ? Call::setBasicInfo
        : cls == FileAllocationInfo              ? Call::reserve
                                                 : throw std::logic_error("an unexpected information class");
    if (Armed* a = Match(call, RoleOfHandle(h)))
        return Fail(a);
    // Notes the attributes requested, before the real call and whatever its outcome. A request
    // failed by a fault is not noted.
    if (cls == FileBasicInfo && RoleOfHandle(h) == Role::temp)
        s_state->tempAttributes = static_cast<const FILE_BASIC_INFO*>(info)->FileAttributes;
    return g_realSys.SetFileInformationByHandle(h, cls, info, size);
}

BOOL WINAPI GetFileInformationByHandle_(HANDLE h, LPBY_HANDLE_FILE_INFORMATION info)
{
    // A fault with addAttributes lets the real query run and adds its bits to the answer; one
    // without them fails the call. The first kind counts as fired only if the query succeeded.
    Armed* a = Match(Call::getInfo, RoleOfHandle(h));
    if (a && !a->fault.addAttributes)
        return Fail(a);
    const BOOL ok = g_realSys.GetFileInformationByHandle(h, info);
    if (a && ok) {
        ++a->fired;
        info->dwFileAttributes |= a->fault.addAttributes;
    }
    return ok;
}

BOOL WINAPI GetFileInformationByHandleEx_(HANDLE h, FILE_INFO_BY_HANDLE_CLASS cls, LPVOID info, DWORD size)
{
    // Other classes go straight to the system and do not advance any fault's count.
    if (cls == FileBasicInfo)
        if (Armed* a = Match(Call::getBasicInfo, RoleOfHandle(h)))
            return Fail(a);
    return g_realSys.GetFileInformationByHandleEx(h, cls, info, size);
}

HANDLE WINAPI FindFirstFileW_(LPCWSTR wname, LPWIN32_FIND_DATAW found)
{
    const std::string name = Narrow(wname);
    // Read access is assumed here, so a name shared by input and output counts as the input,
    // unlike in DeleteFileW_.
    const Role role = RoleOfPath(name, GENERIC_READ);
    s_state->trace.push_back(std::string("find ") + NameOf(role) + " " + Leaf(name));
    if (Armed* a = Match(Call::findFile, role)) {
        Fail(a);
        return INVALID_HANDLE_VALUE;
    }
    return g_realSys.FindFirstFileW(wname, found);
}

DWORD WINAPI GetSecurityInfo_(HANDLE h, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID* owner, PSID* group,
                              PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* sd)
{
    if (Armed* a = Match(Call::getSecurity, RoleOfHandle(h))) {
        ++a->fired;
        return a->fault.err;   // this call reports its error as its result
    }
    return g_realSys.GetSecurityInfo(h, type, what, owner, group, dacl, sacl, sd);
}

// Answers a query for the data ranges with the fault's own: those that meet the range asked about,
// cut to it, as many as fit.
BOOL ReportRanges(Armed* a, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD done)
{
    ++a->fired;
    if (inSize < sizeof(FILE_ALLOCATED_RANGE_BUFFER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& ask = *static_cast<const FILE_ALLOCATED_RANGE_BUFFER*>(in);
    const long long from = ask.FileOffset.QuadPart, to = from + ask.Length.QuadPart;
    auto* ranges = static_cast<FILE_ALLOCATED_RANGE_BUFFER*>(out);
    const DWORD room = outSize / sizeof *ranges;
    DWORD n = 0;
    for (const auto& [at, len] : a->fault.data) {
        // Both ranges are half open. Asked about offset 100, length 100, a fault range at 50 of
        // length 100 gives start 100 and end 150, so 50 bytes at 100 are reported.
        const long long start = std::max(at, from), end = std::min(at + len, to);
        if (start >= end)
            continue;
        // Tested only when another overlapping range turns up, so a buffer that is exactly filled
        // still succeeds. On overflow the ranges already written stay valid and done covers them.
        if (n == room) {
            *done = n * sizeof *ranges;
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        ranges[n].FileOffset.QuadPart = start;
        ranges[n].Length.QuadPart = end - start;
        ++n;
    }
    *done = n * sizeof *ranges;
    return TRUE;
}

// A setting that err 0 pretends to make.
BOOL Pretend(Armed* a)
{
    if (a->fault.err != 0)
        return Fail(a);
    ++a->fired;
    return TRUE;
}

BOOL WINAPI DeviceIoControl_(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD done,
                             LPOVERLAPPED ov)
{
    const Role role = RoleOfHandle(h);
    // Match runs only for the fitting control code, because calling it advances the counters.
    // Codes with no matching fault go to the system.
    if (Armed* a = code == FSCTL_SET_COMPRESSION ? Match(Call::setCompression, role) : nullptr)
        return Pretend(a);
    if (Armed* a = code == FSCTL_SET_SPARSE ? Match(Call::setSparse, role) : nullptr)
        return Pretend(a);
    if (Armed* a = code == FSCTL_QUERY_ALLOCATED_RANGES ? Match(Call::queryRanges, role) : nullptr)
        return a->fault.err == 0 ? ReportRanges(a, in, inSize, out, outSize, done) : Fail(a);
    return g_realSys.DeviceIoControl(h, code, in, inSize, out, outSize, done, ov);
}

// The system's random source, counting: the same draws, so the same temporary names, in every run.
BOOLEAN WINAPI RtlGenRandom_(PVOID buffer, ULONG length)
{
    const unsigned long long n = 0x5eed000000000000ULL + s_state->random++;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // The number goes out high byte first, so the counter shows in the eighth byte: 0 on the first
    // draw, 1 on the second. Draws shorter than 8 bytes lose it. The i < 8 test also keeps the
    // shift in range.
    for (ULONG i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(i < 8 ? n >> (8 * (7 - i)) : 0);
    return TRUE;
}

}   // namespace

// Renders owner, group and DACL as SDDL text, so that descriptors can be compared as strings. No
// descriptor gives an empty string.
std::string SecurityText(PSECURITY_DESCRIPTOR sd)
{
    if (!sd)
        return "";
    LPSTR text = nullptr;
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::string s = ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, what, &text, nullptr)
        ? text
        : "<unconvertible>";
    // The text is allocated by the conversion and must be released with LocalFree, after it has
    // been copied into s. After a failed conversion the pointer is null, which LocalFree accepts.
    LocalFree(text);
    return s;
}

Injector::Injector(std::string input, std::string target, std::string log, std::vector<Fault> faults)
{
    if (s_state)
        throw std::logic_error("one fault injector at a time");
    // The state must exist before the table is changed, since the replacements use it at once.
    s_state = new State{std::move(input),       std::move(target), std::move(log), {}, {}, {}, 0, false, {}, {}, {},
                        INVALID_FILE_ATTRIBUTES};
    // This is the only place that adds rows, so the pointers Match hands out into the vector stay
    // valid.
    for (const Fault& f : faults)
        s_state->faults.push_back(Armed{f});
    win32::g_sys.CreateFileW = CreateFileW_;
    win32::g_sys.NtCreateFile = NtCreateFile_;
    win32::g_sys.ReadFile = ReadFile_;
    win32::g_sys.WriteFile = WriteFile_;
    win32::g_sys.FlushFileBuffers = FlushFileBuffers_;
    win32::g_sys.CloseHandle = CloseHandle_;
    win32::g_sys.NtSetInformationFile = NtSetInformationFile_;
    win32::g_sys.DeleteFileW = DeleteFileW_;
    win32::g_sys.SetFilePointerEx = SetFilePointerEx_;
    win32::g_sys.SetFileInformationByHandle = SetFileInformationByHandle_;
    win32::g_sys.GetFileInformationByHandle = GetFileInformationByHandle_;
    win32::g_sys.GetFileInformationByHandleEx = GetFileInformationByHandleEx_;
    win32::g_sys.FindFirstFileW = FindFirstFileW_;
    win32::g_sys.GetSecurityInfo = GetSecurityInfo_;
    win32::g_sys.DeviceIoControl = DeviceIoControl_;
    win32::g_sys.RtlGenRandom = RtlGenRandom_;
}

Injector::~Injector()
{
    // The real table goes back first, so that no replacement is reachable through it once the
    // state is gone. Handles still recorded are not closed.
    win32::g_sys = g_realSys;
    delete s_state;
    s_state = nullptr;
}

// One count for each fault, in the order given to the constructor; 0 means that the fault never
// took effect.
std::vector<int> Injector::Fired() const
{
    std::vector<int> fired;
    for (const Armed& a : s_state->faults)
        fired.push_back(a.fired);
    return fired;
}

std::vector<std::string> Injector::Trace() const
{
    return s_state->trace;
}

DWORD Injector::TempAttributesSet() const
{
    return s_state->tempAttributes;
}

// Empty if no temporary file was created, or if it was created without a descriptor.
std::string Injector::TempSecurityAtCreation() const
{
    return s_state->tempSecurity;
}

std::string Injector::BackupSecurityAtCreation() const
{
    return s_state->backupSecurity;
}

std::vector<DWORD> Injector::TempAttributesAtCreation() const
{
    return s_state->tempCreations;
}

}   // namespace winfault
