// Faults injected into the Win32 backend's system calls: which call, on which file, fails how.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace winfault {

enum class Call {
    createFile, readFile, writeFile, flush, close, move, remove,
    seek,             // SetFilePointerEx
    setDisposition,   // SetFileInformationByHandle(FileDispositionInfo): the delete-on-close mark
    setBasicInfo,     // SetFileInformationByHandle(FileBasicInfo): attributes and times
    getSecurity,      // GetNamedSecurityInfoA
    setSecurity,      // SetSecurityInfo
};

// The file a call acts on, told apart by its name and the access asked for. Opens that ask for
// no data access (a look at a file's type or identity) count as "other".
enum class Role { input, temp, target, log, other };

// Calls of `call` on the file in `role` fail with `err` (0: a read or write that succeeds
// moving no byte).
struct Fault
{
    Call call;
    Role role;
    DWORD err = ERROR_IO_DEVICE;
    int nth = 1;            // the first matching call that fails, counting from 1
    int times = 1;          // how many matching calls fail from there on; 0 for all of them
    long long after = -1;   // reads and writes: this many bytes go through (the last call short), then every call fails
    DWORD shortTo = 0;      // reads and writes: instead of failing, move at most this many bytes per call
    DWORD creation = 0;     // createFile: only opens with this disposition (CREATE_ALWAYS, ...); 0 for any
};

// Swaps win32::g_sys for calls that apply the faults while it lives, and restores the real
// calls when it goes. Only one may live at a time.
class Injector
{
public:
    Injector(std::string input, std::string target, std::string log, std::vector<Fault> faults = {});
    ~Injector();
    Injector(const Injector&) = delete;
    Injector& operator=(const Injector&) = delete;

    // How many calls each fault made fail or shorten, in the order given.
    std::vector<int> Fired() const;
    // The calls that decide what the output name holds, in order: "create temp NAME",
    // "create target NAME" (an open that writes), "flush temp", "close temp", "move temp NAME",
    // "delete temp NAME".
    std::vector<std::string> Trace() const;
};

} // namespace winfault
