// Faults injected into the Win32 backend's system calls: which call, on which file, fails how.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace winfault {

enum class Call {
    createFile,   // CreateFileW, and NtCreateFile relative to a held folder
    readFile,
    writeFile,
    flush,
    close,
    move,             // the rename of the temporary file through its handle
    remove,           // DeleteFileW
    seek,             // SetFilePointerEx
    setDisposition,   // SetFileInformationByHandle(FileDispositionInfo): the delete-on-close mark
    setBasicInfo,     // SetFileInformationByHandle(FileBasicInfo): attributes and times
    reserve,          // SetFileInformationByHandle(FileAllocationInfo): room taken before a write into the output
    getSecurity,      // GetSecurityInfo
    getInfo,          // GetFileInformationByHandle: with addAttributes, reports more attributes instead
    getBasicInfo,     // GetFileInformationByHandleEx(FileBasicInfo): attributes and times
    findFile,         // FindFirstFileW on the file's name
    setCompression,   // DeviceIoControl(FSCTL_SET_COMPRESSION); err 0: reports success, doing nothing
    queryRanges,      // DeviceIoControl(FSCTL_QUERY_ALLOCATED_RANGES); err 0: reports `data` as the data
    setSparse,        // DeviceIoControl(FSCTL_SET_SPARSE); err 0: reports success, doing nothing
};

// The file a call acts on, told apart by its name (its last part) and the access asked for. Opens
// that ask for no data access (a look at a file's type or identity) count as "other". The first
// temporary file a run creates is "temp"; the backup the old content is kept in while the output
// is written through (NAME.strindle-backup) is "backup".
enum class Role {
    input,
    temp,
    backup,
    target,
    log,
    other
};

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
    DWORD creation = 0;     // createFile: only opens with this disposition (CREATE_NEW, OPEN_EXISTING, ...); 0 for any
    DWORD addAttributes = 0;   // getInfo: instead of failing, report these attributes besides the real ones
    std::vector<std::pair<long long, long long>> data = {};   // queryRanges: the [offset, length) runs of data
    std::function<void()> hold =
        {};   // instead of failing: run this (another program's move), then let the call go through
};

// Swaps win32::g_sys for calls that apply the faults while it lives, and restores the real
// calls when it goes. Only one may live at a time. The system's random source counts from the
// same start under every injector, so that every run tries the same temporary names in the same
// order: a test can learn them from one run and take them before the next.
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
    // "delete temp NAME"; NAME is a last part.
    std::vector<std::string> Trace() const;
    // The attributes last given to a temporary file (FileBasicInfo), or INVALID_FILE_ATTRIBUTES.
    DWORD TempAttributesSet() const;
    // The owner, group and access-control list (as text) the run's first temporary file was
    // created with; "" when it was created with none (a plain create's).
    std::string TempSecurityAtCreation() const;
    // The same for the backup of an output written through; "" where none was created.
    std::string BackupSecurityAtCreation() const;
    // The attributes every temporary file of the run was created with, in order.
    std::vector<DWORD> TempAttributesAtCreation() const;
};

// The owner, group and access-control list of sd as text (SDDL); "" where there is none.
std::string SecurityText(PSECURITY_DESCRIPTOR sd);

}   // namespace winfault
