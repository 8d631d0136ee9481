// Runs Strindle.exe on cases that only Windows' own file semantics show: files held open by another
// program with each share mode, outputs with the read-only, hidden and system attributes, a missing
// folder, a device as output, a drive that really fills, and a run killed halfway.
//
// Usage: windows_cases PATH-TO-STRINDLE-EXE PATH-TO-HOLD-FILE-EXE basic|faults
// "basic" runs the few cases kept where every start of a program is slow (32-bit Wine emulated);
// "faults" runs the rest. A drive letter named by STRINDLE_SMALL_DRIVE (say "S:"), mapped onto a
// small file system, is filled for real; without it those cases are skipped with a message. A
// 32-bit driver (or STRINDLE_LARGE_INPUT set) also runs a 4.5 GiB sparse input through the program.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include "../support/RunLog.h"
#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, std::string>;

// The creation time given to files whose attributes a case sets, and expected on them afterwards.
const FILETIME kCreated = {0x12345678, 0x01c00000};

// The attributes compared before and after a run (Wine keeps no FILE_ATTRIBUTE_NOT_CONTENT_INDEXED).
const DWORD kAttrs = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// A file that another process holds open during the run: its access ("r", "w", "rw") and what it
// lets others do ("r", "w", "d" combined, or "-").
struct Holder
{
    const char* file;
    const char* access;
    const char* share;
};

struct Case
{
    const char* name;
    Files before;
    std::vector<Holder> held;
    std::map<std::string, DWORD> attributes;   // set before the run, and kept through it
    std::string args;
    Files after;          // every file in the folder afterwards
    bool basic = false;   // kept where every start of a program is slow
    DWORD attributesAdded = 0;   // what the run adds to the attributes set before it
};

std::string s_exe;
std::string s_holder;
int s_passed = 0;
int s_failed = 0;
int s_skipped = 0;

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    return ok && n == bytes.size();
}

std::string ReadBytes(const std::string& path)
{
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    std::string bytes;
    static char buf[1 << 16];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        bytes.append(buf, n);
    CloseHandle(h);
    return bytes;
}

// Every file directly in folder, with its bytes.
Files ListFiles(const std::string& folder)
{
    Files files;
    WIN32_FIND_DATAA fd;
    const HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files[fd.cFileName] = ReadBytes(folder + "\\" + fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return files;
}

void EmptyFolder(const std::string& folder)
{
    WIN32_FIND_DATAA fd;
    const HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::string path = folder + "\\" + fd.cFileName;
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

void RemoveFolder(const std::string& folder)
{
    EmptyFolder(folder);
    RemoveDirectoryA(folder.c_str());
}

std::string Shown(const std::string& bytes)
{
    if (bytes.size() > 200)
        return "(" + std::to_string(bytes.size()) + " bytes)";
    std::string s = "\"";
    for (char c : bytes)
        s += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return s + "\"";
}

std::string Show(const Files& files)
{
    std::string s;
    for (const auto& [name, bytes] : files)
        s += "  " + name + ": " + Shown(bytes) + "\n";
    return s.empty() ? "  (none)\n" : s;
}

void Report(const char* name, bool ok, const std::string& why = "")
{
    std::printf("[%s] %s%s%s\n", ok ? "PASS" : "FAIL", name, why.empty() ? "" : ": ", why.c_str());
    std::fflush(stdout);
    (ok ? s_passed : s_failed)++;
}

void Skip(const char* name, const std::string& why)
{
    std::printf("[SKIP] %s: %s\n", name, why.c_str());
    std::fflush(stdout);
    ++s_skipped;
}

// Starts exe with args in folder; the process handle, or null with a message.
HANDLE Start(const std::string& exe, const std::string& args, const std::string& folder, std::string& error)
{
    std::string cmd = "\"" + exe + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
        error = "cannot start " + exe + ": error " + std::to_string(GetLastError());
        return nullptr;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Runs exe with args in folder to its end; its exit status, or false with a message.
bool RunProgram(const std::string& exe, const std::string& args, const std::string& folder, DWORD& exitCode,
                std::string& error)
{
    const HANDLE process = Start(exe, args, folder, error);
    if (!process)
        return false;
    const DWORD wait = WaitForSingleObject(process, 900 * 1000);
    if (wait != WAIT_OBJECT_0) {
        TerminateProcess(process, 99);
        CloseHandle(process);
        error = "the program did not end in time";
        return false;
    }
    GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    return true;
}

// Another program holding a file open, from its start until Release.
class HeldFile
{
public:
    bool Hold(const std::string& folder, const Holder& h, std::string& error)
    {
        static int s_count = 0;
        const std::string stem = "strindle-hold-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(s_count++);
        m_ready = CreateEventA(nullptr, TRUE, FALSE, (stem + "-ready").c_str());
        m_release = CreateEventA(nullptr, TRUE, FALSE, (stem + "-release").c_str());
        m_process = Start(s_holder,
                          std::string(h.file) + " " + h.access + " " + h.share + " " + stem + "-ready " + stem +
                              "-release",
                          folder, error);
        if (!m_process)
            return false;
        const HANDLE both[] = {m_ready, m_process};
        if (WaitForMultipleObjects(2, both, FALSE, 600 * 1000) != WAIT_OBJECT_0) {
            error = std::string("the holder could not open ") + h.file;
            return false;
        }
        return true;
    }
    void Release()
    {
        if (m_release)
            SetEvent(m_release);
        if (m_process)
            WaitForSingleObject(m_process, 60 * 1000);
    }
    ~HeldFile()
    {
        Release();
        for (HANDLE h : {m_ready, m_release, m_process})
            if (h)
                CloseHandle(h);
    }

private:
    HANDLE m_ready = nullptr;
    HANDLE m_release = nullptr;
    HANDLE m_process = nullptr;
};

bool RunCase(const std::string& base, const Case& c)
{
    const std::string folder = base + "\\" + c.name;
    RemoveFolder(folder);
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
        Report(c.name, false, "cannot create " + folder);
        return false;
    }
    for (const auto& [name, bytes] : c.before)
        WriteBytes(folder + "\\" + name, bytes);
    std::map<std::string, WIN32_FILE_ATTRIBUTE_DATA> given;   // as the system reports them once set
    for (const auto& [name, attrs] : c.attributes) {
        const std::string path = folder + "\\" + name;
        const HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                     nullptr);
        SetFileTime(h, &kCreated, nullptr, nullptr);
        CloseHandle(h);
        SetFileAttributesA(path.c_str(), attrs);
        GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &given[name]);
    }
    std::string error;
    std::vector<HeldFile> holders(c.held.size());
    for (size_t i = 0; i < c.held.size() && error.empty(); ++i)
        holders[i].Hold(folder, c.held[i], error);
    DWORD exitCode = 0;
    std::string args = c.args;
    if (const size_t at = args.find("%FOLDER%"); at != std::string::npos)
        args.replace(at, 8, folder);
    const bool ran = error.empty() && RunProgram(s_exe, args, folder, exitCode, error);
    for (HeldFile& h : holders)
        h.Release();
    std::string why;
    for (const auto& [name, before] : given) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExA((folder + "\\" + name).c_str(), GetFileExInfoStandard, &data);
        const DWORD wanted = c.attributes.at(name) & kAttrs;
        const DWORD expected = (before.dwFileAttributes | c.attributesAdded) & kAttrs;
        if ((data.dwFileAttributes & kAttrs) != expected || (before.dwFileAttributes & wanted) != wanted)
            why += name + " has attributes " + std::to_string(data.dwFileAttributes & kAttrs) + ", expected " +
                   std::to_string(expected) + "; ";
        // Wine derives a creation time from the Unix file and cannot set one: checked where it can.
        if (CompareFileTime(&before.ftCreationTime, &kCreated) == 0 &&
            CompareFileTime(&data.ftCreationTime, &kCreated) != 0)
            why += name + " lost its creation time; ";
    }
    const Files after = ListFiles(folder);
    RemoveFolder(folder);

    if (!ran) {
        Report(c.name, false, error);
        return false;
    }
    if (exitCode != 0)
        why += "exit status " + std::to_string(exitCode) + ", expected 0; ";
    if (after != c.after)
        why += "files afterwards\n" + Show(after) + "  expected\n" + Show(c.after);
    Report(c.name, why.empty(), why);
    return why.empty();
}

std::string Log(const std::string& out, const std::string& last)
{
    return RunLog("in.txt", out, "B", "b", last);
}

std::string OpenFailed(const std::string& name)
{
    return "ERROR=Failed to open file [" + name + "]";
}

// The table: what the program leaves behind when other programs hold its files, when the output
// carries attributes, and where the output cannot be made at all.
std::vector<Case> Table()
{
    const std::string args = "-s -i in.txt -f b -r B -l run.log out.txt";
    const Files fresh = {{"in.txt", "abc"}};
    const Files earlier = {{"in.txt", "abc"}, {"out.txt", "earlier"}};
    const Files done = {{"in.txt", "abc"}, {"out.txt", "aBc"}, {"run.log", Log("out.txt", "Replace count =1")}};
    const Files inputRefused = {{"in.txt", "abc"}, {"out.txt", "earlier"},
                                {"run.log", Log("out.txt", OpenFailed("in.txt"))}};
    const Files outputRefused = {{"in.txt", "abc"}, {"out.txt", "earlier"},
                                 {"run.log", Log("out.txt", OpenFailed("out.txt"))}};
    std::vector<Case> cases = {
        {"HeldInputCannotBeOpened", fresh, {{"in.txt", "r", "-"}}, {}, args,
         {{"in.txt", "abc"}, {"run.log", Log("out.txt", OpenFailed("in.txt"))}}, true},
        // A log that is the output, by any spelling, would cut it short before it is replaced:
        // refused, nothing opened or created.
        {"LogNamingTheOutput", earlier, {}, {}, "-s -i in.txt -f b -r B -l out.txt out.txt", earlier, true},
        {"OutputFolderMissing", fresh, {}, {}, "-s -i in.txt -f b -r B -l run.log nodir\\out.txt",
         {{"in.txt", "abc"}, {"run.log", Log("nodir\\out.txt", OpenFailed("nodir\\out.txt"))}}, true},
        {"DeviceOutputIsWrittenDirectly", fresh, {}, {}, "-s -i in.txt -f b -r B -l run.log NUL",
         {{"in.txt", "abc"}, {"run.log", Log("NUL", "Replace count =1")}}, true},

        // The input held by another program: a reader that shares nothing or lets others only
        // read keeps it from being opened; a writer that lets others read does not.
        {"InputHeldReadSharingNothing", earlier, {{"in.txt", "r", "-"}}, {}, args, inputRefused},
        {"InputHeldReadSharingRead", earlier, {{"in.txt", "r", "r"}}, {}, args, inputRefused},
        {"InputHeldReadSharingAll", earlier, {{"in.txt", "r", "rwd"}}, {}, args, inputRefused},
        {"InputHeldWriteSharingNothing", earlier, {{"in.txt", "w", "-"}}, {}, args, inputRefused},
        {"InputHeldWriteSharingRead", earlier, {{"in.txt", "w", "r"}}, {}, args, done},
        {"InputHeldWriteSharingReadWrite", earlier, {{"in.txt", "w", "rw"}}, {}, args, done},

        // The output held by another program: its name cannot be replaced while it is open, so the
        // new content is written into the output itself, its old content kept aside until done,
        // wherever the holder lets others write, whether it reads or writes itself; where it does
        // not, the output stays as it was.
        {"OutputHeldReadSharingNothing", earlier, {{"out.txt", "r", "-"}}, {}, args, outputRefused},
        {"OutputHeldReadSharingRead", earlier, {{"out.txt", "r", "r"}}, {}, args, outputRefused},
        {"OutputHeldReadSharingReadWrite", earlier, {{"out.txt", "r", "rw"}}, {}, args, done},
        {"OutputHeldReadSharingAll", earlier, {{"out.txt", "r", "rwd"}}, {}, args, done},
        {"OutputHeldWriteSharingReadWrite", earlier, {{"out.txt", "w", "rw"}}, {}, args, done},
        {"OutputHeldWriteSharingNothing", earlier, {{"out.txt", "w", "-"}}, {}, args, outputRefused},
        // Rewritten in place, a held input is never written through a plain open.
        {"InPlaceHeldWriteSharingRead", {{"in.txt", "abc"}}, {{"in.txt", "w", "r"}}, {},
         "-s -i in.txt -f b -r B -l run.log in.txt",
         {{"in.txt", "abc"}, {"run.log", Log("in.txt", OpenFailed("in.txt"))}}},

        // An output with attributes that a plain create-or-truncate open refuses is left as it
        // was; one whose attributes it accepts is replaced and keeps them.
        {"ReadOnlyOutput", earlier, {}, {{"out.txt", FILE_ATTRIBUTE_READONLY}}, args, outputRefused},
        {"HiddenOutput", earlier, {}, {{"out.txt", FILE_ATTRIBUTE_HIDDEN}}, args, outputRefused},
        {"SystemOutput", earlier, {}, {{"out.txt", FILE_ATTRIBUTE_SYSTEM}}, args, outputRefused},
        {"HiddenSystemOutput", earlier, {}, {{"out.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}, args,
         outputRefused},
        {"ReadOnlyInputInPlace", fresh, {}, {{"in.txt", FILE_ATTRIBUTE_READONLY}},
         "-s -i in.txt -f b -r B -l run.log in.txt",
         {{"in.txt", "abc"}, {"run.log", Log("in.txt", OpenFailed("in.txt"))}}},
        {"ArchivedOutputStaysArchived", earlier, {}, {{"out.txt", FILE_ATTRIBUTE_ARCHIVE}}, args, done},
        {"InPlaceKeepsItsAttributes", fresh, {}, {{"in.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED}},
         "-s -i in.txt -f b -r B in.txt", {{"in.txt", "aBc"}}},
        // New content is marked for archiving, as a plain write marks it: backups rely on it.
        {"UnarchivedOutputIsMarkedForArchiving", earlier, {}, {{"out.txt", FILE_ATTRIBUTE_NORMAL}}, args, done, false,
         FILE_ATTRIBUTE_ARCHIVE},

        {"LogNamingTheOutputOtherwise", earlier, {}, {}, "-s -i in.txt -f b -r B -l .\\OUT.TXT out.txt", earlier},
        {"LogNamingTheOutputByItsFullName", earlier, {}, {}, "-s -i in.txt -f b -r B -l %FOLDER%\\out.txt out.txt",
         earlier},
        {"LogNamingTheNewOutput", fresh, {}, {}, "-s -i in.txt -f b -r B -l new.txt .\\New.txt", fresh},
        // A log that is the input would destroy it before it is read: refused, nothing written.
        {"LogNamingTheInput", fresh, {}, {}, "-s -i in.txt -f b -r B -l in.txt out.txt", {{"in.txt", "abc"}}},
        {"LogNamingTheInputOtherwise", fresh, {}, {}, "-s -i in.txt -f b -r B -l .\\IN.txt out.txt",
         {{"in.txt", "abc"}}},
    };
    return cases;
}

// A text of about size bytes in which every line has two matches of "fox".
std::string Text(size_t size)
{
    std::string s;
    s.reserve(size + 64);
    while (s.size() < size)
        s += "the quick brown fox jumps over the lazy dog, fox\r\n";
    return s;
}

// The output on a drive that has too little room for it: the run reports the failed write and
// leaves the drive as it was. drive is "S:", mapped onto a file system of one MiB.
void DiskReallyFills(const std::string& base, const char* drive)
{
    const char* names[] = {"DiskFillsWritingANewOutput", "DiskFillsRewritingInPlace"};
    // A drive letter that Wine's mount manager is still setting up at start may not answer at once.
    bool mapped = false;
    for (int attempt = 0; drive && *drive && !mapped && attempt < 20; ++attempt) {
        mapped = GetFileAttributesA((std::string(drive) + "\\").c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!mapped)
            Sleep(500);
    }
    if (!mapped) {
        for (const char* name : names)
            Skip(name, "no small drive mapped (STRINDLE_SMALL_DRIVE unset, or its file system could not be mounted)");
        return;
    }
    const std::string root = std::string(drive) + "\\";
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
        const char* name = names[inPlace];
        const std::string folder = base + "\\" + name;
        RemoveFolder(folder);
        CreateDirectoryA(folder.c_str(), nullptr);
        EmptyFolder(std::string(drive));
        // In place, 600 KiB of input on the drive grows by a third beside itself; otherwise 2 MiB
        // from elsewhere go to the drive. Neither fits.
        const std::string in = inPlace ? root + "in.txt" : folder + "\\in.txt";
        const std::string out = inPlace ? in : root + "out.txt";
        const std::string input = Text(inPlace ? 600 * 1024 : 2 * 1024 * 1024);
        const bool prepared = WriteBytes(in, input) && (inPlace || WriteBytes(out, "earlier"));
        const Files driveBefore = ListFiles(std::string(drive));
        DWORD exitCode = 0;
        std::string error;
        const bool ran = prepared && RunProgram(s_exe, "-s -i " + in + " -f fox -r wolf-and-fox -l run.log " + out,
                                                folder, exitCode, error);
        std::string why = prepared ? error : "cannot write the input to " + root;
        if (ran) {
            const Files driveAfter = ListFiles(std::string(drive));
            if (driveAfter != driveBefore)
                why += "the drive holds afterwards\n" + Show(driveAfter) + "  expected\n" + Show(driveBefore);
            const std::string log = ReadBytes(folder + "\\run.log");
            const std::string want =
                RunLog(in, out, "wolf-and-fox", "fox", "ERROR=Failed to write file [" + out + "]");
            if (log != want)
                why += "run log " + Shown(log) + ", expected " + Shown(want);
        }
        EmptyFolder(std::string(drive));
        RemoveFolder(folder);
        Report(name, why.empty(), why);
    }
}

// The size of the first file in folder whose name matches pattern, or -1.
long long SizeOf(const std::string& folder, const char* pattern, std::string* name = nullptr)
{
    WIN32_FIND_DATAA fd;
    const HANDLE h = FindFirstFileA((folder + "\\" + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    FindClose(h);
    if (name)
        *name = fd.cFileName;
    return (static_cast<long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
}

// A run rewriting 64 MiB in place, killed once a quarter of its output is written: the input is
// as it was, and the temporary file went with the process.
void KilledRewriteKeepsTheOriginal(const std::string& base)
{
    const char* name = "KilledRewriteKeepsTheOriginal";
    const std::string folder = base + "\\" + name;
    RemoveFolder(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string input = Text(64 * 1024 * 1024);
    const long long quarter = static_cast<long long>(input.size()) / 4;
    std::string why;
    if (!WriteBytes(folder + "\\in.txt", input))
        why = "cannot write the input";
    std::string error;
    const HANDLE process = why.empty() ? Start(s_exe, "-s -i in.txt -f fox -r wolf in.txt", folder, error) : nullptr;
    long long killedAt = -1;
    if (process) {
        const DWORD deadline = GetTickCount() + 600 * 1000;
        while (GetTickCount() < deadline && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            const long long size = SizeOf(folder, ".strindle-*.tmp");
            if (size >= quarter) {
                TerminateProcess(process, 9);
                killedAt = size;
                break;
            }
        }
        WaitForSingleObject(process, 60 * 1000);
        CloseHandle(process);
        if (killedAt < 0)
            why = "the run ended before a quarter of its output was written";
    } else if (why.empty()) {
        why = error;
    }
    if (why.empty()) {
        Files after = ListFiles(folder);
        if (after["in.txt"] != input)
            why += "in.txt changed; ";
        after.erase("in.txt");
        for (const auto& [file, bytes] : after)
            why += "left behind " + file + "; ";
        std::printf("  killed with %lld of %zu bytes written; left behind: %s\n", killedAt, input.size(),
                    after.empty() ? "nothing" : after.begin()->first.c_str());
    }
    RemoveFolder(folder);
    Report(name, why.empty(), why);
}

// A sparse input of 4.5 GiB with matches at its start, around the 4 GiB mark and at its end: the
// count and the output's size show that no size or offset wraps at 32 bits.
void LargeSparseInput(const std::string& base)
{
    const char* name = "LargeSparseInput";
    const std::string folder = base + "\\" + name;
    RemoveFolder(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    const long long size = 4608LL * 1024 * 1024;
    const long long marks[] = {0, (4LL << 30) - 1, (4LL << 30) + 100, size - 3};
    std::string why;
    const HANDLE h = CreateFileA((folder + "\\in.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &n, nullptr);
    for (long long at : marks) {
        LARGE_INTEGER pos;
        pos.QuadPart = at;
        if (!SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) || !WriteFile(h, "fox", 3, &n, nullptr) || n != 3)
            why = "cannot write the input";
    }
    CloseHandle(h);
    DWORD exitCode = 0;
    std::string error;
    if (why.empty() && !RunProgram(s_exe, "-s -i in.txt -f fox -r wolf -l run.log out.txt", folder, exitCode, error))
        why = error;
    if (why.empty()) {
        const long long outSize = SizeOf(folder, "out.txt");
        if (outSize != size + 4)
            why += "output of " + std::to_string(outSize) + " bytes, expected " + std::to_string(size + 4) + "; ";
        const std::string log = ReadBytes(folder + "\\run.log");
        const std::string want = RunLog("in.txt", "out.txt", "wolf", "fox", "Replace count =4");
        if (log != want)
            why += "run log " + Shown(log) + ", expected " + Shown(want);
    }
    RemoveFolder(folder);
    Report(name, why.empty(), why);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::string(argv[3]) != "basic" && std::string(argv[3]) != "faults")) {
        std::fprintf(stderr, "usage: windows_cases PATH-TO-STRINDLE-EXE PATH-TO-HOLD-FILE-EXE basic|faults\n");
        return 2;
    }
    char full[MAX_PATH];
    if (!GetFullPathNameA(argv[1], MAX_PATH, full, nullptr))
        return 2;
    s_exe = full;
    if (!GetFullPathNameA(argv[2], MAX_PATH, full, nullptr))
        return 2;
    s_holder = full;
    const bool basic = std::string(argv[3]) == "basic";
    std::printf("windows_cases (%s cases): %s, driven by a %d-bit program\n", argv[3], s_exe.c_str(),
                static_cast<int>(sizeof(void*) * 8));
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string base = std::string(temp) + "strindle-windows-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(base.c_str(), nullptr);

    for (const Case& c : Table())
        if (c.basic == basic)
            RunCase(base, c);
    if (!basic) {
        DiskReallyFills(base, std::getenv("STRINDLE_SMALL_DRIVE"));
        KilledRewriteKeepsTheOriginal(base);
        // The shipped build is the 32-bit one: there the 64-bit sizes matter most.
        if (sizeof(void*) == 4 || std::getenv("STRINDLE_LARGE_INPUT"))
            LargeSparseInput(base);
    }
    RemoveDirectoryA(base.c_str());
    std::printf("%d passed, %d failed, %d skipped\n", s_passed, s_failed, s_skipped);
    return s_failed == 0 ? 0 : 1;
}
