// Faults injected into the POSIX backend's system calls: which call, on which file, fails how.
#pragma once
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace fault {

enum class Call {
    open,
    read,
    write,
    close,
    fsync,
    fstat,
    fchmod,
    fchown,
    rename,
    unlink,
    link,
    setxattr,
    truncate,
    seek,
    clone,
    readAt,
    setFlags,
    setTimes,
    reserve,
    writeBack
};   // writeBack: sync_file_range, started or waited on

// The file a call acts on, told apart by its name (its last part) and open flags; an unnamed file
// opened while the staged one is open is the backup.
enum class Role {
    input,
    temp,
    target,
    directory,
    log,
    backup,
    other
};

// Calls of `call` on the file in `role` fail with `err` (0: a write or read that moves no byte; for
// clone, a clone that succeeds, done as a copy, so that file systems without clones run it too;
// for fstat, a call that succeeds and shows no blocks allocated, as a file with holes may).
struct Fault
{
    Call call;
    Role role;
    int err = EIO;
    int nth = 1;            // the first matching call that fails, counting from 1
    int times = 1;          // how many matching calls fail from there on; 0 for all of them
    long long after = -1;   // read and write: this many bytes go through (the last call short), then every call fails
    unsigned shortTo = 0;   // read and write: instead of failing, move at most this many bytes per call
    int signal = 0;         // read and write: raise this signal, then let the call go through; open, fsync,
                            // writeBack, rename, link and unlink: let the call go through, then raise it
    std::function<void()> hold =
        {};   // instead of failing: run this (another user's move), then let the call go through
};

// Swaps posix::g_sys for calls that apply the faults while it lives, and restores the real
// calls when it goes. Only one may live at a time.
class Injector
{
public:
    Injector(std::string input, std::string target, std::string log, std::vector<Fault> faults = {});
    // Opens spare (a directory of the test's own) wherever the run opens the system's directory for
    // backups that its output's directory refuses; until then, the current directory.
    void RedirectSpareFolder(std::string spare);
    ~Injector();
    Injector(const Injector&) = delete;
    Injector& operator=(const Injector&) = delete;

    // How many calls each fault made fail or shorten, in the order given.
    std::vector<int> Fired() const;
    // The calls that decide durability, in order: "open temp", "fsync temp", "link temp",
    // "close temp", "rename temp NAME" (NAME the output's last part), "open directory",
    // "fsync directory", "unlink temp".
    std::vector<std::string> Trace() const;
    // The temporary file's name ("(unnamed)" while it has none) and permission bits as seen at its
    // first write ("" and 0 if none).
    std::string TempNameAtFirstWrite() const;
    unsigned TempModeAtFirstWrite() const;
    // The bytes that read and pread (call read), or write (call write), moved on the file in role
    // while the injector lived; what a faked clone copies is not counted.
    long long Moved(Call call, Role role) const;
};

}   // namespace fault
