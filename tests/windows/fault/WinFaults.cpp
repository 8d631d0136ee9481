// The fault injector: wraps the Win32 backend's call table and tracks which handle is which file.
#include "WinFaults.h"
#include "SysCalls.h"
#include <algorithm>
#include <map>
#include <stdexcept>

using win32::g_realSys;

namespace winfault {
namespace {

struct Armed
{
    Fault fault;
    int seen = 0;              // matching calls so far
    long long moved = 0;       // bytes read or written through a byte-counted fault
    int fired = 0;
};

struct State
{
    std::string input, target, log;
    std::vector<Armed> faults;
    std::map<HANDLE, Role> handles;
    std::vector<std::string> trace;
};

State* s_state = nullptr;

const char* NameOf(Role r)
{
    switch (r) {
    case Role::input: return "input";
    case Role::temp: return "temp";
    case Role::target: return "target";
    case Role::log: return "log";
    default: return "other";
    }
}

Role RoleOfPath(const std::string& path, DWORD access)
{
    if (path.find(".strindle-") != std::string::npos)
        return Role::temp;
    if (!(access & (GENERIC_READ | GENERIC_WRITE)))
        return Role::other;
    // Input and output may be one name: the input is the handle that only reads.
    if (path == s_state->input && (access & GENERIC_READ) && !(access & GENERIC_WRITE))
        return Role::input;
    if (path == s_state->target)
        return Role::target;
    if (path == s_state->log)
        return Role::log;
    if (path == s_state->input)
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
    for (Armed& a : s_state->faults) {
        if (a.fault.call != call || a.fault.role != role || (a.fault.creation && a.fault.creation != creation))
            continue;
        if (a.fault.after >= 0)
            return &a;
        ++a.seen;
        if (a.seen >= a.fault.nth && (a.fault.times == 0 || a.seen < a.fault.nth + a.fault.times))
            return &a;
    }
    return nullptr;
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
        const long long left = a->fault.after - a->moved;
        if (left > 0) {
            if (static_cast<unsigned long long>(left) < count) {
                ++a->fired;
                count = static_cast<DWORD>(left);
            }
            const BOOL ok = real(count);
            if (ok)
                a->moved += *done;
            return ok;
        }
    } else if (a->fault.shortTo > 0) {
        ++a->fired;
        return real(std::min(count, a->fault.shortTo));
    }
    if (a->fault.err == 0) {
        ++a->fired;
        *done = 0;
        return TRUE;
    }
    *done = 0;
    return Fail(a);
}

HANDLE WINAPI CreateFileA_(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD creation,
                           DWORD flags, HANDLE templ)
{
    const Role role = RoleOfPath(name, access);
    if (role == Role::temp || (role == Role::target && (access & GENERIC_WRITE)))
        s_state->trace.push_back(std::string("create ") + NameOf(role) + " " + name);
    if (Armed* a = Match(Call::createFile, role, creation)) {
        Fail(a);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = g_realSys.CreateFileA(name, access, share, sa, creation, flags, templ);
    if (h != INVALID_HANDLE_VALUE)
        s_state->handles[h] = role;
    return h;
}

BOOL WINAPI ReadFile_(HANDLE h, LPVOID buf, DWORD count, LPDWORD done, LPOVERLAPPED ov)
{
    if (ov)
        throw std::logic_error("overlapped reads are not expected");
    return Transfer(Match(Call::readFile, RoleOfHandle(h)), h, buf, count, done, false);
}

BOOL WINAPI WriteFile_(HANDLE h, LPCVOID buf, DWORD count, LPDWORD done, LPOVERLAPPED ov)
{
    if (ov)
        throw std::logic_error("overlapped writes are not expected");
    return Transfer(Match(Call::writeFile, RoleOfHandle(h)), h, const_cast<void*>(buf), count, done, true);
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
    s_state->handles.erase(h);
    Armed* a = Match(Call::close, role);
    const BOOL ok = g_realSys.CloseHandle(h);   // a failed close still releases the handle
    return a ? Fail(a) : ok;
}

BOOL WINAPI MoveFileExA_(LPCSTR from, LPCSTR to, DWORD flags)
{
    const Role role = RoleOfPath(from, GENERIC_WRITE);
    s_state->trace.push_back(std::string("move ") + NameOf(role) + " " + to);
    if (Armed* a = Match(Call::move, role))
        return Fail(a);
    return g_realSys.MoveFileExA(from, to, flags);
}

BOOL WINAPI DeleteFileA_(LPCSTR name)
{
    const Role role = RoleOfPath(name, GENERIC_WRITE);
    s_state->trace.push_back(std::string("delete ") + NameOf(role) + " " + name);
    if (Armed* a = Match(Call::remove, role))
        return Fail(a);
    return g_realSys.DeleteFileA(name);
}

BOOL WINAPI SetFilePointerEx_(HANDLE h, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD method)
{
    if (Armed* a = Match(Call::seek, RoleOfHandle(h)))
        return Fail(a);
    return g_realSys.SetFilePointerEx(h, to, at, method);
}

BOOL WINAPI SetFileInformationByHandle_(HANDLE h, FILE_INFO_BY_HANDLE_CLASS cls, LPVOID info, DWORD size)
{
    const Call call = cls == FileDispositionInfo ? Call::setDisposition
                      : cls == FileBasicInfo      ? Call::setBasicInfo
                                                  : throw std::logic_error("an unexpected information class");
    if (Armed* a = Match(call, RoleOfHandle(h)))
        return Fail(a);
    return g_realSys.SetFileInformationByHandle(h, cls, info, size);
}

DWORD WINAPI GetNamedSecurityInfoA_(LPCSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID* owner,
                                    PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* sd)
{
    if (Armed* a = Match(Call::getSecurity, RoleOfPath(name, GENERIC_WRITE))) {
        ++a->fired;
        return a->fault.err;   // this call reports its error as its result
    }
    return g_realSys.GetNamedSecurityInfoA(name, type, what, owner, group, dacl, sacl, sd);
}

DWORD WINAPI SetSecurityInfo_(HANDLE h, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner, PSID group,
                              PACL dacl, PACL sacl)
{
    if (Armed* a = Match(Call::setSecurity, RoleOfHandle(h))) {
        ++a->fired;
        return a->fault.err;
    }
    return g_realSys.SetSecurityInfo(h, type, what, owner, group, dacl, sacl);
}

} // namespace

Injector::Injector(std::string input, std::string target, std::string log, std::vector<Fault> faults)
{
    if (s_state)
        throw std::logic_error("one fault injector at a time");
    s_state = new State{std::move(input), std::move(target), std::move(log), {}, {}, {}};
    for (const Fault& f : faults)
        s_state->faults.push_back(Armed{f});
    win32::g_sys.CreateFileA = CreateFileA_;
    win32::g_sys.ReadFile = ReadFile_;
    win32::g_sys.WriteFile = WriteFile_;
    win32::g_sys.FlushFileBuffers = FlushFileBuffers_;
    win32::g_sys.CloseHandle = CloseHandle_;
    win32::g_sys.MoveFileExA = MoveFileExA_;
    win32::g_sys.DeleteFileA = DeleteFileA_;
    win32::g_sys.SetFilePointerEx = SetFilePointerEx_;
    win32::g_sys.SetFileInformationByHandle = SetFileInformationByHandle_;
    win32::g_sys.GetNamedSecurityInfoA = GetNamedSecurityInfoA_;
    win32::g_sys.SetSecurityInfo = SetSecurityInfo_;
}

Injector::~Injector()
{
    win32::g_sys = g_realSys;
    delete s_state;
    s_state = nullptr;
}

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

} // namespace winfault
