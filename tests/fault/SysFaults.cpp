// The fault injector: wraps the POSIX backend's call table and tracks which descriptor is which file.
#include "SysFaults.h"
#include "SysCalls.h"
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <stdexcept>
#include <unistd.h>

using posix::g_realSys;

namespace fault {
namespace {

// A fault with its running counts. The order given to the constructor is kept, so Match tries
// faults in that order and Fired reports them in it.
struct Armed
{
    Fault fault;
    int seen = 0;          // matching calls so far
    long long moved = 0;   // bytes read or written through a byte-counted fault
    int fired = 0;
};

// What the wrappers share. They are plain functions in a call table and have no object of their
// own to keep it in.
struct State
{
    std::string input, target, log;
    std::vector<Armed> faults;
    std::map<int, Role> fds;
    std::vector<std::string> trace;
    // Empty until the first write to a temporary file, which is how Write knows that it has not
    // recorded one yet.
    std::string tempName;
    unsigned tempMode = 0;
    std::map<int, std::string> names;
    std::string spare;
    // Bytes moved by the real calls, keyed by call and role; those of Pread are filed under
    // Call::read.
    std::map<std::pair<Call, Role>, long long> moved;
};

// Set only while an Injector lives. The wrappers use it unchecked, so they must not be in the
// table without it.
State* s_state = nullptr;

const char* NameOf(Role r)
{
    switch (r) {
    case Role::input: return "input";
    case Role::temp: return "temp";
    case Role::target: return "target";
    case Role::directory: return "directory";
    case Role::log: return "log";
    case Role::backup: return "backup";
    default: return "other";
    }
}

std::string LastPart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Goes by the last part alone, so "sub/out.txt" and "out.txt" opened relative to sub play the same
// role. The order of tests matters: a backup's name also contains ".strindle-", and a run in place
// has one name for target and input, which counts as the target here.
Role RoleOfPath(const std::string& path)
{
    const std::string part = LastPart(path);
    if (part.find(".strindle-backup") != std::string::npos)
        return Role::backup;
    if (part.find(".strindle-") != std::string::npos)
        return Role::temp;
    if (part == LastPart(s_state->target))
        return Role::target;
    if (part == LastPart(s_state->log))
        return Role::log;
    if (part == LastPart(s_state->input))
        return Role::input;
    return Role::other;
}

// A descriptor that was closed, or not opened through the wrappers, is Role::other.
Role RoleOfFd(int fd)
{
    const auto it = s_state->fds.find(fd);
    return it == s_state->fds.end() ? Role::other : it->second;
}

// The fault that applies to this call, counting it; null when the call goes through unchanged.
Armed* Match(Call call, Role role)
{
    for (Armed& a : s_state->faults) {
        if (a.fault.call != call || a.fault.role != role)
            continue;
        // A byte-counted fault takes the call whatever nth and times say; Transfer decides from
        // the bytes moved so far. Faults later in the list do not see a call that an earlier one
        // takes.
        if (a.fault.after >= 0)
            return &a;
        ++a.seen;
        // With nth = 2 and times = 1 only the second matching call is hit; with nth = 3 and times
        // = 0 the third and all after it.
        if (a.seen >= a.fault.nth && (a.fault.times == 0 || a.seen < a.fault.nth + a.fault.times)) {
            if (!a.fault.hold)
                return &a;
            // A hold acts before the real call and does not end the search, so a later fault can
            // still fail the same call: a swap at a rename followed by EPERM for that rename.
            ++a.fired;
            a.fault.hold();
        }
    }
    return nullptr;
}

int Fail(Armed* a)
{
    ++a->fired;
    errno = a->fault.err;
    return -1;
}

// A call that a signal fault lets through: the signal arrives as the call returns, as a signal
// sent at that moment would. Any other fault fails the call instead.
template <typename Real> auto Through(Armed* a, Real real) -> decltype(real())
{
    if (!a)
        return real();
    // Without a signal the real call is not made at all, so a failed open or rename leaves the
    // file system as it was.
    if (a->fault.signal == 0)
        return Fail(a);
    const auto rc = real();
    // A handler run by the signal may change errno, and the caller must see the one the real call
    // left.
    const int err = errno;
    ++a->fired;
    ::raise(a->fault.signal);
    errno = err;
    return rc;
}

// Moves bytes through fault a (none: unchanged): shortened, failed, or cut off after a byte count.
ssize_t Transfer(Armed* a, int fd, void* buf, size_t count, bool isWrite)
{
    auto real = [&](size_t n) { return isWrite ? g_realSys.write(fd, buf, n) : g_realSys.read(fd, buf, n); };
    // An empty transfer passes unchanged, though Match has already counted it towards nth.
    if (!a || count == 0)
        return real(count);
    // Here the signal comes before the bytes move, unlike in Through. If the process survives it,
    // the whole transfer follows.
    if (a->fault.signal != 0) {
        ++a->fired;
        ::raise(a->fault.signal);
        return real(count);
    }
    // With after = 10 and writes of 4 bytes, two pass whole, the third is cut to 2, and the fourth
    // finds nothing left and drops to the error below. With after = 0 the first call already
    // fails.
    if (a->fault.after >= 0) {
        const long long left = a->fault.after - a->moved;
        if (left > 0) {
            if (static_cast<unsigned long long>(left) < count) {
                ++a->fired;
                count = static_cast<size_t>(left);
            }
            const ssize_t n = real(count);
            // Only bytes really moved use up the allowance; a real call that fails or falls short
            // costs no more than it moved.
            if (n > 0)
                a->moved += n;
            return n;
        }
    } else if (a->fault.shortTo > 0) {
        ++a->fired;
        return real(std::min<size_t>(count, a->fault.shortTo));
    }
    // With no error set the call returns 0, which a reader takes as the end of the file.
    if (a->fault.err == 0) {
        ++a->fired;
        return 0;
    }
    return Fail(a);
}

// The role of a file opened with flags: O_PATH references taken while a name is looked up
// play none.
Role RoleOfOpen(const char* path, int flags)
{
    // An unnamed file made while the staged one is open is the backup of the output written into.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        for (const auto& [fd, role] : s_state->fds)
            if (role == Role::temp)
                return Role::backup;
        return Role::temp;
    }
    if (flags & O_PATH)
        return Role::other;
    // O_TMPFILE contains the O_DIRECTORY bit, so unnamed files have to be sorted out before this
    // test.
    if (flags & O_DIRECTORY)
        return Role::directory;
    const Role role = RoleOfPath(path);
    // In place, input and target are the same path and RoleOfPath answers target; an open for
    // reading only is then the input.
    if (role == Role::target && (flags & O_ACCMODE) == O_RDONLY && s_state->input == s_state->target)
        return Role::input;
    return role;
}

int Opened(int fd, Role role, const char* path)
{
    // A failed open has no descriptor to remember.
    if (fd >= 0) {
        s_state->fds[fd] = role;
        s_state->names[fd] = path;
    }
    return fd;
}

int Open(const char* path, int flags, mode_t mode)
{
    // Files the run would put in /var/tmp go to the spare directory instead.
    if (!s_state->spare.empty() && std::string(path) == "/var/tmp")
        path = s_state->spare.c_str();
    const Role role = RoleOfOpen(path, flags);
    // Traced before the call is made, so the trace lists attempts, including those that a fault
    // then fails.
    if (role == Role::temp || role == Role::directory)
        s_state->trace.push_back(std::string("open ") + NameOf(role));
    return Through(Match(Call::open, role), [&] { return Opened(g_realSys.open(path, flags, mode), role, path); });
}

int Openat(int dirfd, const char* path, int flags, mode_t mode)
{
    const Role role = RoleOfOpen(path, flags);
    if (role == Role::temp || role == Role::directory)
        s_state->trace.push_back(std::string("open ") + NameOf(role));
    // The path given for an unnamed file is its directory, so a placeholder is recorded as its
    // name.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    return Through(Match(Call::open, role), [&] {
        return Opened(g_realSys.openat(dirfd, path, flags, mode), role, unnamed ? "(unnamed)" : path);
    });
}

// Counts what a read or write moved.
ssize_t Count(Call call, Role role, ssize_t n)
{
    // A failed call returns -1, which must not be taken off the sum.
    if (n > 0)
        s_state->moved[{call, role}] += n;
    return n;
}

ssize_t Read(int fd, void* buf, size_t count)
{
    const Role role = RoleOfFd(fd);
    return Count(Call::read, role, Transfer(Match(Call::read, role), fd, buf, count, false));
}

ssize_t Write(int fd, const void* buf, size_t count)
{
    const Role role = RoleOfFd(fd);
    // Recorded before the bytes move, so even a first write that fails leaves the name and mode.
    // The mask drops the file type: 0100600 becomes 0600. The real fstat is used so that no fstat
    // fault is spent here.
    if (role == Role::temp && s_state->tempName.empty()) {
        struct stat st;
        s_state->tempName = s_state->names[fd];
        s_state->tempMode = g_realSys.fstat(fd, &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    return Count(Call::write, role, Transfer(Match(Call::write, role), fd, const_cast<void*>(buf), count, true));
}

int Close(int fd)
{
    const Role role = RoleOfFd(fd);
    if (role == Role::temp || role == Role::directory)
        s_state->trace.push_back(std::string("close ") + NameOf(role));
    // Forgetting the descriptor also matters to RoleOfOpen: once the temporary file is closed, the
    // next unnamed file is a temporary one again, not a backup.
    s_state->fds.erase(fd);
    s_state->names.erase(fd);
    Armed* a = Match(Call::close, role);
    const int rc = g_realSys.close(fd);   // a failed close still releases the descriptor, as on Linux
    return a ? Fail(a) : rc;
}

int Fsync(int fd)
{
    const Role role = RoleOfFd(fd);
    s_state->trace.push_back(std::string("fsync ") + NameOf(role));
    return Through(Match(Call::fsync, role), [&] { return g_realSys.fsync(fd); });
}

int SyncFileRange(int fd, off_t offset, off_t nbytes, unsigned flags)
{
    return Through(Match(Call::writeBack, RoleOfFd(fd)),
                   [&] { return g_realSys.sync_file_range(fd, offset, nbytes, flags); });
}

int Fstat(int fd, struct stat* st)
{
    if (Armed* a = Match(Call::fstat, RoleOfFd(fd))) {
        if (a->fault.err != 0)
            return Fail(a);
        // The file as one with holes would show: fewer blocks than its bytes fill.
        ++a->fired;
        const int r = g_realSys.fstat(fd, st);
        if (r == 0)
            st->st_blocks = 0;
        return r;
    }
    return g_realSys.fstat(fd, st);
}

int Fchmod(int fd, mode_t mode)
{
    // Wrappers that go straight to Fail do not look at the fault's signal; a match makes the call
    // fail with err.
    if (Armed* a = Match(Call::fchmod, RoleOfFd(fd)))
        return Fail(a);
    return g_realSys.fchmod(fd, mode);
}

int Fchown(int fd, uid_t uid, gid_t gid)
{
    if (Armed* a = Match(Call::fchown, RoleOfFd(fd)))
        return Fail(a);
    return g_realSys.fchown(fd, uid, gid);
}

int Fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    if (Armed* a = Match(Call::setxattr, RoleOfFd(fd)))
        return Fail(a);
    return g_realSys.fsetxattr(fd, name, value, size, flags);
}

int Fallocate(int fd, int mode, off_t offset, off_t length)
{
    if (Armed* a = Match(Call::reserve, RoleOfFd(fd)))
        return Fail(a);
    return g_realSys.fallocate(fd, mode, offset, length);
}

int Futimens(int fd, const struct timespec times[2])
{
    if (Armed* a = Match(Call::setTimes, RoleOfFd(fd)))
        return Fail(a);
    return g_realSys.futimens(fd, times);
}

off_t Lseek(int fd, off_t offset, int whence)
{
    if (Armed* a = Match(Call::seek, RoleOfFd(fd)))
        return Fail(a);
    return g_realSys.lseek(fd, offset, whence);
}

// FICLONE: where a fault asks it to succeed, the source's bytes are copied.
int Ioctl(int fd, unsigned long request, int arg)
{
    // The request is not checked: whatever comes through this entry counts as a clone, under the
    // role of the destination fd. The source descriptor is arg.
    Armed* a = Match(Call::clone, RoleOfFd(fd));
    if (!a)
        return g_realSys.ioctl(fd, request, arg);
    if (a->fault.err != 0)
        return Fail(a);
    ++a->fired;
    char buf[65536];
    off_t at = 0;
    // Reading and writing at explicit offsets leaves both file positions alone, as a clone does,
    // and adds nothing to Moved.
    for (ssize_t n; (n = g_realSys.pread(arg, buf, sizeof buf, at)) > 0; at += n)
        if (pwrite(fd, buf, static_cast<size_t>(n), at) != n)
            return -1;
    // Cuts off whatever the destination held beyond the copy, so its length equals the source's.
    return g_realSys.ftruncate(fd, at);
}

// FS_IOC_SETFLAGS: the inode flags set.
int IoctlPtr(int fd, unsigned long request, void* arg)
{
    // Other requests, such as reading the flags, pass through and do not count towards nth.
    if (request == FS_IOC_SETFLAGS)
        if (Armed* a = Match(Call::setFlags, RoleOfFd(fd)))
            return Fail(a);
    return g_realSys.ioctlPtr(fd, request, arg);
}

ssize_t Pread(int fd, void* buf, size_t count, off_t offset)
{
    const Role role = RoleOfFd(fd);
    // Faults tell a positioned read from a plain one, while the byte count below joins the two.
    if (Armed* a = Match(Call::readAt, role))
        return Fail(a);
    return Count(Call::read, role, g_realSys.pread(fd, buf, count, offset));
}

int Ftruncate(int fd, off_t length)
{
    if (Armed* a = Match(Call::truncate, RoleOfFd(fd)))
        return Fail(a);
    return g_realSys.ftruncate(fd, length);
}

int Renameat(int olddirfd, const char* from, int newdirfd, const char* to)
{
    // The role is that of the old name; the new name is traced as passed, giving lines such as
    // "rename temp out.txt".
    const Role role = RoleOfPath(from);
    s_state->trace.push_back(std::string("rename ") + NameOf(role) + " " + to);
    return Through(Match(Call::rename, role), [&] { return g_realSys.renameat(olddirfd, from, newdirfd, to); });
}

int Renameat2(int olddirfd, const char* from, int newdirfd, const char* to, unsigned flags)
{
    const Role role = RoleOfPath(from);
    s_state->trace.push_back(std::string("rename ") + NameOf(role) + " " + to);
    // Shares Call::rename with Renameat, so one fault covers both and nth counts them together.
    return Through(Match(Call::rename, role), [&] { return g_realSys.renameat2(olddirfd, from, newdirfd, to, flags); });
}

int Linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags)
{
    // Goes by the new name: "link temp" is an unnamed file getting a temporary name, "link target"
    // one getting the output's name directly.
    const Role role = RoleOfPath(newpath);
    s_state->trace.push_back(std::string("link ") + NameOf(role));
    return Through(Match(Call::link, role),
                   [&] { return g_realSys.linkat(olddirfd, oldpath, newdirfd, newpath, flags); });
}

int Unlinkat(int dirfd, const char* path, int flags)
{
    const Role role = RoleOfPath(path);
    s_state->trace.push_back(std::string("unlink ") + NameOf(role));
    return Through(Match(Call::unlink, role), [&] { return g_realSys.unlinkat(dirfd, path, flags); });
}

}   // namespace

Injector::Injector(std::string input, std::string target, std::string log, std::vector<Fault> faults)
{
    // Thrown before anything is changed, so the injector already in place keeps working.
    if (s_state)
        throw std::logic_error("one fault injector at a time");
    // Initialised by position: a field added to State needs its place in this list too.
    s_state = new State{std::move(input), std::move(target), std::move(log), {}, {}, {}, {}, 0, {}, {}, {}};
    for (const Fault& f : faults)
        s_state->faults.push_back(Armed{f});
    // Until a test names another, the spare directory is the current one: a test's own.
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd))
        s_state->spare = cwd;
    // The table is changed last, when the state the wrappers rely on is complete.
    posix::g_sys.open = Open;
    posix::g_sys.read = Read;
    posix::g_sys.write = Write;
    posix::g_sys.close = Close;
    posix::g_sys.fsync = Fsync;
    posix::g_sys.sync_file_range = SyncFileRange;
    posix::g_sys.fstat = Fstat;
    posix::g_sys.fchmod = Fchmod;
    posix::g_sys.openat = Openat;
    posix::g_sys.fchown = Fchown;
    posix::g_sys.fsetxattr = Fsetxattr;
    posix::g_sys.futimens = Futimens;
    posix::g_sys.fallocate = Fallocate;
    posix::g_sys.ftruncate = Ftruncate;
    posix::g_sys.lseek = Lseek;
    posix::g_sys.ioctl = Ioctl;
    posix::g_sys.ioctlPtr = IoctlPtr;
    posix::g_sys.pread = Pread;
    posix::g_sys.renameat = Renameat;
    posix::g_sys.renameat2 = Renameat2;
    posix::g_sys.unlinkat = Unlinkat;
    posix::g_sys.linkat = Linkat;
}

Injector::~Injector()
{
    // Restores the whole table, including entries a test replaced itself, such as getrandom, and
    // does so before the state goes.
    posix::g_sys = g_realSys;
    delete s_state;
    s_state = nullptr;
}

void Injector::RedirectSpareFolder(std::string spare)
{
    s_state->spare = std::move(spare);
}

std::vector<int> Injector::Fired() const
{
    // A hold that ran counts as fired, just as a failed or shortened call does.
    std::vector<int> fired;
    for (const Armed& a : s_state->faults)
        fired.push_back(a.fired);
    return fired;
}

std::vector<std::string> Injector::Trace() const
{
    return s_state->trace;
}

std::string Injector::TempNameAtFirstWrite() const
{
    // Empty if no temporary file was written to.
    return s_state->tempName;
}

unsigned Injector::TempModeAtFirstWrite() const
{
    return s_state->tempMode;
}

long long Injector::Moved(Call call, Role role) const
{
    // A pair that moved nothing has no entry and reads as 0.
    const auto it = s_state->moved.find({call, role});
    return it == s_state->moved.end() ? 0 : it->second;
}

}   // namespace fault
