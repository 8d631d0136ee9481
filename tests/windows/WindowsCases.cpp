// Runs Strindle.exe on cases that only Windows' own file semantics show: files held open by another
// program with each share mode, outputs with the read-only, hidden and system attributes, a missing
// folder, a device as output, a drive that really fills, and a run killed halfway.
//
// Usage: windows_cases PATH-TO-STRINDLE-EXE PATH-TO-HOLD-FILE-EXE [GOOGLETEST-FLAGS]
// The suite Basic holds the few cases kept where every start of a program is slow (32-bit Wine
// emulated): --gtest_filter=Basic/* runs them, --gtest_filter=-Basic/* the rest. A drive letter
// named by STRINDLE_SMALL_DRIVE (say "S:"), mapped onto a small file system, is filled for real;
// without it those cases are skipped with a message. A 32-bit driver (or STRINDLE_LARGE_INPUT set)
// also runs a 4.5 GiB sparse input through the program.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include "../support/RunLog.h"
#include <map>
#include <ostream>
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
    std::vector<Holder> held = {};
    std::map<std::string, DWORD> attributes = {};   // set before the run, and kept through it
    std::string args;
    Files after;                 // every file in the folder afterwards
    bool basic = false;          // kept where every start of a program is slow
    DWORD attributesAdded = 0;   // what the run adds to the attributes set before it
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::string s_exe;
std::string s_holder;
std::string s_base;   // the folder under which each test makes its own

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
        const std::string stem =
            "strindle-hold-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(s_count++);
        m_ready = CreateEventA(nullptr, TRUE, FALSE, (stem + "-ready").c_str());
        m_release = CreateEventA(nullptr, TRUE, FALSE, (stem + "-release").c_str());
        m_process = Start(
            s_holder, std::string(h.file) + " " + h.access + " " + h.share + " " + stem + "-ready " + stem + "-release",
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

// Each test's own folder under the run's: made empty before the test, removed with its files after.
class WindowsRun : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = s_base + "\\" + name.substr(name.find_last_of('/') + 1);
        RemoveFolder(m_folder);
        ASSERT_TRUE(CreateDirectoryA(m_folder.c_str(), nullptr)) << "cannot create " << m_folder;
    }
    void TearDown() override { RemoveFolder(m_folder); }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

class WindowsCase : public WindowsRun, public testing::WithParamInterface<Case>
{};

// The case's files made and given their attributes, the held ones held by other programs, and the
// program run to its end: it ends well and leaves exactly the files the case names, each keeping
// the attributes it was given (and the creation time, where the system kept the one set).
TEST_P(WindowsCase, LeavesExactlyTheseFiles)
{
    const Case& c = GetParam();
    const std::string& folder = Folder();
    for (const auto& [name, bytes] : c.before)
        WriteBytes(folder + "\\" + name, bytes);
    std::map<std::string, WIN32_FILE_ATTRIBUTE_DATA> given;   // as the system reports them once set
    for (const auto& [name, attrs] : c.attributes) {
        const std::string path = folder + "\\" + name;
        const HANDLE h =
            CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
    ASSERT_TRUE(ran) << error;

    for (const auto& [name, before] : given) {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExA((folder + "\\" + name).c_str(), GetFileExInfoStandard, &data);
        const DWORD wanted = c.attributes.at(name) & kAttrs;
        EXPECT_EQ(before.dwFileAttributes & wanted, wanted) << name << " did not take the attributes it was given";
        EXPECT_EQ(data.dwFileAttributes & kAttrs, (before.dwFileAttributes | c.attributesAdded) & kAttrs)
            << name << "'s attributes afterwards";
        // Wine derives a creation time from the Unix file and cannot set one: checked where it can.
        if (CompareFileTime(&before.ftCreationTime, &kCreated) == 0) {
            EXPECT_EQ(CompareFileTime(&data.ftCreationTime, &kCreated), 0) << name << " lost its creation time";
        }
    }
    EXPECT_EQ(exitCode, 0u) << "exit status";
    const Files after = ListFiles(folder);
    EXPECT_TRUE(after == c.after) << "files afterwards\n" << Show(after) << "  expected\n" << Show(c.after);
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
    const Files inputRefused = {
        {"in.txt", "abc"}, {"out.txt", "earlier"}, {"run.log", Log("out.txt", OpenFailed("in.txt"))}};
    const Files outputRefused = {
        {"in.txt", "abc"}, {"out.txt", "earlier"}, {"run.log", Log("out.txt", OpenFailed("out.txt"))}};
    return {
        {.name = "HeldInputCannotBeOpened",
         .before = fresh,
         .held = {{.file = "in.txt", .access = "r", .share = "-"}},
         .args = args,
         .after = {{"in.txt", "abc"}, {"run.log", Log("out.txt", OpenFailed("in.txt"))}},
         .basic = true},
        // A log that is the output, by any spelling, would cut it short before it is replaced:
        // refused, nothing opened or created.
        {.name = "LogNamingTheOutput",
         .before = earlier,
         .args = "-s -i in.txt -f b -r B -l out.txt out.txt",
         .after = earlier,
         .basic = true},
        {.name = "OutputFolderMissing",
         .before = fresh,
         .args = "-s -i in.txt -f b -r B -l run.log nodir\\out.txt",
         .after = {{"in.txt", "abc"}, {"run.log", Log("nodir\\out.txt", OpenFailed("nodir\\out.txt"))}},
         .basic = true},
        {.name = "DeviceOutputIsWrittenDirectly",
         .before = fresh,
         .args = "-s -i in.txt -f b -r B -l run.log NUL",
         .after = {{"in.txt", "abc"}, {"run.log", Log("NUL", "Replace count =1")}},
         .basic = true},

        // The input held by another program: a reader that shares nothing or lets others only
        // read keeps it from being opened; a writer that lets others read does not.
        {.name = "InputHeldReadSharingNothing",
         .before = earlier,
         .held = {{.file = "in.txt", .access = "r", .share = "-"}},
         .args = args,
         .after = inputRefused},
        {.name = "InputHeldReadSharingRead",
         .before = earlier,
         .held = {{.file = "in.txt", .access = "r", .share = "r"}},
         .args = args,
         .after = inputRefused},
        {.name = "InputHeldReadSharingAll",
         .before = earlier,
         .held = {{.file = "in.txt", .access = "r", .share = "rwd"}},
         .args = args,
         .after = inputRefused},
        {.name = "InputHeldWriteSharingNothing",
         .before = earlier,
         .held = {{.file = "in.txt", .access = "w", .share = "-"}},
         .args = args,
         .after = inputRefused},
        {.name = "InputHeldWriteSharingRead",
         .before = earlier,
         .held = {{.file = "in.txt", .access = "w", .share = "r"}},
         .args = args,
         .after = done},
        {.name = "InputHeldWriteSharingReadWrite",
         .before = earlier,
         .held = {{.file = "in.txt", .access = "w", .share = "rw"}},
         .args = args,
         .after = done},

        // The output held by another program: its name cannot be replaced while it is open, so the
        // new content is written into the output itself, its old content kept in a backup until done,
        // wherever the holder lets others write, whether it reads or writes itself; where it does
        // not, the output stays as it was.
        {.name = "OutputHeldReadSharingNothing",
         .before = earlier,
         .held = {{.file = "out.txt", .access = "r", .share = "-"}},
         .args = args,
         .after = outputRefused},
        {.name = "OutputHeldReadSharingRead",
         .before = earlier,
         .held = {{.file = "out.txt", .access = "r", .share = "r"}},
         .args = args,
         .after = outputRefused},
        {.name = "OutputHeldReadSharingReadWrite",
         .before = earlier,
         .held = {{.file = "out.txt", .access = "r", .share = "rw"}},
         .args = args,
         .after = done},
        {.name = "OutputHeldReadSharingAll",
         .before = earlier,
         .held = {{.file = "out.txt", .access = "r", .share = "rwd"}},
         .args = args,
         .after = done},
        {.name = "OutputHeldWriteSharingReadWrite",
         .before = earlier,
         .held = {{.file = "out.txt", .access = "w", .share = "rw"}},
         .args = args,
         .after = done},
        {.name = "OutputHeldWriteSharingNothing",
         .before = earlier,
         .held = {{.file = "out.txt", .access = "w", .share = "-"}},
         .args = args,
         .after = outputRefused},
        // A backup that an earlier run left beside the output (NAME.strindle-backup): that run
        // was stopped while it wrote into the output, which is then not touched, nor the backup.
        {.name = "OutputHeldWithAnEarlierBackup",
         .before = {{"in.txt", "abc"}, {"out.txt", "earlier"}, {"out.txt.strindle-backup", "older"}},
         .held = {{.file = "out.txt", .access = "r", .share = "rw"}},
         .args = args,
         .after = {{"in.txt", "abc"},
                   {"out.txt", "earlier"},
                   {"out.txt.strindle-backup", "older"},
                   {"run.log", Log("out.txt", OpenFailed("out.txt"))}}},
        // Rewritten in place, a held input is never written through a plain open.
        {.name = "InPlaceHeldWriteSharingRead",
         .before = {{"in.txt", "abc"}},
         .held = {{.file = "in.txt", .access = "w", .share = "r"}},
         .args = "-s -i in.txt -f b -r B -l run.log in.txt",
         .after = {{"in.txt", "abc"}, {"run.log", Log("in.txt", OpenFailed("in.txt"))}}},

        // An output with attributes that a plain create-or-truncate open refuses is left as it
        // was; one whose attributes it accepts is replaced and keeps them.
        {.name = "ReadOnlyOutput",
         .before = earlier,
         .attributes = {{"out.txt", FILE_ATTRIBUTE_READONLY}},
         .args = args,
         .after = outputRefused},
        {.name = "HiddenOutput",
         .before = earlier,
         .attributes = {{"out.txt", FILE_ATTRIBUTE_HIDDEN}},
         .args = args,
         .after = outputRefused},
        {.name = "SystemOutput",
         .before = earlier,
         .attributes = {{"out.txt", FILE_ATTRIBUTE_SYSTEM}},
         .args = args,
         .after = outputRefused},
        {.name = "HiddenSystemOutput",
         .before = earlier,
         .attributes = {{"out.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}},
         .args = args,
         .after = outputRefused},
        {.name = "ReadOnlyInputInPlace",
         .before = fresh,
         .attributes = {{"in.txt", FILE_ATTRIBUTE_READONLY}},
         .args = "-s -i in.txt -f b -r B -l run.log in.txt",
         .after = {{"in.txt", "abc"}, {"run.log", Log("in.txt", OpenFailed("in.txt"))}}},
        {.name = "ArchivedOutputStaysArchived",
         .before = earlier,
         .attributes = {{"out.txt", FILE_ATTRIBUTE_ARCHIVE}},
         .args = args,
         .after = done},
        {.name = "InPlaceKeepsItsAttributes",
         .before = fresh,
         .attributes = {{"in.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED}},
         .args = "-s -i in.txt -f b -r B in.txt",
         .after = {{"in.txt", "aBc"}}},
        // New content is marked for archiving, as a plain write marks it: backups rely on it.
        {.name = "UnarchivedOutputIsMarkedForArchiving",
         .before = earlier,
         .attributes = {{"out.txt", FILE_ATTRIBUTE_NORMAL}},
         .args = args,
         .after = done,
         .attributesAdded = FILE_ATTRIBUTE_ARCHIVE},

        {.name = "LogNamingTheOutputOtherwise",
         .before = earlier,
         .args = "-s -i in.txt -f b -r B -l .\\OUT.TXT out.txt",
         .after = earlier},
        {.name = "LogNamingTheOutputByItsFullName",
         .before = earlier,
         .args = "-s -i in.txt -f b -r B -l %FOLDER%\\out.txt out.txt",
         .after = earlier},
        {.name = "LogNamingTheNewOutput",
         .before = fresh,
         .args = "-s -i in.txt -f b -r B -l new.txt .\\New.txt",
         .after = fresh},
        // A log that is the input would destroy it before it is read: refused, nothing written.
        {.name = "LogNamingTheInput",
         .before = fresh,
         .args = "-s -i in.txt -f b -r B -l in.txt out.txt",
         .after = {{"in.txt", "abc"}}},
        {.name = "LogNamingTheInputOtherwise",
         .before = fresh,
         .args = "-s -i in.txt -f b -r B -l .\\IN.txt out.txt",
         .after = {{"in.txt", "abc"}}},
    };
}

// The rows kept where every start of a program is slow, or the others.
std::vector<Case> Rows(bool basic)
{
    std::vector<Case> rows;
    for (Case& c : Table())
        if (c.basic == basic)
            rows.push_back(std::move(c));
    return rows;
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Basic, WindowsCase, testing::ValuesIn(Rows(true)), CaseName);
INSTANTIATE_TEST_SUITE_P(Rest, WindowsCase, testing::ValuesIn(Rows(false)), CaseName);

// A text of about size bytes in which every line has two matches of "fox".
std::string Text(size_t size)
{
    std::string s;
    s.reserve(size + 64);
    while (s.size() < size)
        s += "the quick brown fox jumps over the lazy dog, fox\r\n";
    return s;
}

// The drive letter named by STRINDLE_SMALL_DRIVE, once it answers; empty when none does.
const std::string& SmallDrive()
{
    static const std::string drive = [] {
        const char* name = std::getenv("STRINDLE_SMALL_DRIVE");
        // A drive letter that Wine's mount manager is still setting up at start may not answer at once.
        for (int attempt = 0; name && *name && attempt < 20; ++attempt) {
            if (GetFileAttributesA((std::string(name) + "\\").c_str()) != INVALID_FILE_ATTRIBUTES)
                return std::string(name);
            Sleep(500);
        }
        return std::string();
    }();
    return drive;
}

struct DiskFill
{
    const char* name;
    bool inPlace;   // the input on the drive, rewritten in place; otherwise a new output on it
};

void PrintTo(const DiskFill& d, std::ostream* os)
{
    *os << d.name;
}

class DiskReallyFills : public WindowsRun, public testing::WithParamInterface<DiskFill>
{};

// The output on a drive that has too little room for it: the run reports the failed write and
// leaves the drive as it was. The drive is "S:", mapped onto a file system of one MiB.
TEST_P(DiskReallyFills, ReportsTheFailedWriteAndLeavesTheDrive)
{
    const std::string& drive = SmallDrive();
    if (drive.empty())
        GTEST_SKIP() << "no small drive mapped (STRINDLE_SMALL_DRIVE unset, or its file system could not be mounted)";
    const bool inPlace = GetParam().inPlace;
    const std::string& folder = Folder();
    const std::string root = drive + "\\";
    EmptyFolder(drive);
    struct Emptied
    {
        const std::string& drive;
        ~Emptied() { EmptyFolder(drive); }
    } emptied{drive};
    // In place, 600 KiB of input on the drive grows by a third beside itself; otherwise 2 MiB
    // from elsewhere go to the drive. Neither fits.
    const std::string in = inPlace ? root + "in.txt" : folder + "\\in.txt";
    const std::string out = inPlace ? in : root + "out.txt";
    const std::string input = Text(inPlace ? 600 * 1024 : 2 * 1024 * 1024);
    ASSERT_TRUE(WriteBytes(in, input) && (inPlace || WriteBytes(out, "earlier")))
        << "cannot write the input to " << root;
    const Files driveBefore = ListFiles(drive);
    DWORD exitCode = 0;
    std::string error;
    ASSERT_TRUE(RunProgram(s_exe, "-s -i " + in + " -f fox -r wolf-and-fox -l run.log " + out, folder, exitCode, error))
        << error;
    const Files driveAfter = ListFiles(drive);
    EXPECT_TRUE(driveAfter == driveBefore) << "the drive holds afterwards\n"
                                           << Show(driveAfter) << "  expected\n"
                                           << Show(driveBefore);
    EXPECT_EQ(ReadBytes(folder + "\\run.log"),
              RunLog(in, out, "wolf-and-fox", "fox", "ERROR=Failed to write file [" + out + "]"))
        << "run log";
}

INSTANTIATE_TEST_SUITE_P(SmallDrive, DiskReallyFills,
                         testing::Values(DiskFill{.name = "WritingANewOutput", .inPlace = false},
                                         DiskFill{.name = "RewritingInPlace", .inPlace = true}),
                         [](const testing::TestParamInfo<DiskFill>& info) { return std::string(info.param.name); });

struct Untouched
{
    const char* name;
    const char* find;
    const char* replacement;
};

void PrintTo(const Untouched& u, std::ostream* os)
{
    *os << u.name;
}

class NothingToWrite : public WindowsRun, public testing::WithParamInterface<Untouched>
{};

// Which file path is, and when it was last written; false where it cannot be opened.
bool Identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE h =
        CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

// In place, a run that changes no byte writes none: on a drive with no room for a copy of the
// file, the file is the same one with the same time, and the log has the count.
TEST_P(NothingToWrite, LeavesTheFileOnAFullDrive)
{
    const std::string& drive = SmallDrive();
    if (drive.empty())
        GTEST_SKIP() << "no small drive mapped (STRINDLE_SMALL_DRIVE unset, or its file system could not be mounted)";
    const Untouched& u = GetParam();
    const std::string& folder = Folder();
    EmptyFolder(drive);
    struct Emptied
    {
        const std::string& drive;
        ~Emptied() { EmptyFolder(drive); }
    } emptied{drive};
    const std::string in = drive + "\\in.txt";
    const std::string input = Text(600 * 1024);
    ASSERT_TRUE(WriteBytes(in, input)) << "cannot write the input to " << drive;
    size_t count = 0;
    for (size_t at = input.find(u.find); at != std::string::npos; at = input.find(u.find, at + std::strlen(u.find)))
        ++count;
    BY_HANDLE_FILE_INFORMATION before{}, after{};
    ASSERT_TRUE(Identity(in, before));
    const Files driveBefore = ListFiles(drive);
    DWORD exitCode = 0;
    std::string error;
    ASSERT_TRUE(RunProgram(s_exe,
                           std::string("-s -i ") + in + " -f " + u.find + " -r " + u.replacement + " -l run.log " + in,
                           folder, exitCode, error))
        << error;
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(ListFiles(drive) == driveBefore) << "the drive holds afterwards\n" << Show(ListFiles(drive));
    ASSERT_TRUE(Identity(in, after));
    EXPECT_EQ(after.nFileIndexLow, before.nFileIndexLow);
    EXPECT_EQ(after.nFileIndexHigh, before.nFileIndexHigh);
    EXPECT_EQ(CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime), 0);
    EXPECT_EQ(ReadBytes(folder + "\\run.log"),
              RunLog(in, in, u.replacement, u.find, "Replace count =" + std::to_string(count)));
}

INSTANTIATE_TEST_SUITE_P(SmallDrive, NothingToWrite,
                         testing::Values(Untouched{.name = "NoMatch", .find = "zebra", .replacement = "horse"},
                                         Untouched{
                                             .name = "FindEqualsReplacement", .find = "fox", .replacement = "fox"}),
                         [](const testing::TestParamInfo<Untouched>& info) { return std::string(info.param.name); });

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

// Kills process once the files in folder matching pattern hold at least size bytes, and waits for
// it to end; the bytes they held then, or -1 when the run ended first (or ten minutes passed).
long long KillOnceWritten(HANDLE process, const std::string& folder, const char* pattern, long long size)
{
    long long killedAt = -1;
    const DWORD deadline = GetTickCount() + 600 * 1000;
    while (GetTickCount() < deadline && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        const long long written = SizeOf(folder, pattern);
        if (written >= size) {
            TerminateProcess(process, 9);
            killedAt = written;
            break;
        }
    }
    WaitForSingleObject(process, 60 * 1000);
    CloseHandle(process);
    return killedAt;
}

// A run rewriting 64 MiB in place, killed once a quarter of its output is written: the input is
// as it was, and the temporary file went with the process.
TEST_F(WindowsRun, KilledRewriteKeepsTheOriginal)
{
    const std::string& folder = Folder();
    const std::string input = Text(64 * 1024 * 1024);
    const long long quarter = static_cast<long long>(input.size()) / 4;
    ASSERT_TRUE(WriteBytes(folder + "\\in.txt", input)) << "cannot write the input";
    std::string error;
    const HANDLE process = Start(s_exe, "-s -i in.txt -f fox -r wolf in.txt", folder, error);
    ASSERT_NE(process, nullptr) << error;
    const long long killedAt = KillOnceWritten(process, folder, ".strindle-*.tmp", quarter);
    ASSERT_GE(killedAt, 0) << "the run ended before a quarter of its output was written";
    Files after = ListFiles(folder);
    EXPECT_TRUE(after["in.txt"] == input) << "in.txt changed";
    after.erase("in.txt");
    for (const auto& [file, bytes] : after)
        ADD_FAILURE() << "left behind " << file;
    std::printf("  killed with %lld of %zu bytes written; left behind: %s\n", killedAt, input.size(),
                after.empty() ? "nothing" : after.begin()->first.c_str());
}

// A run writing through a held output of 64 MiB, killed once a quarter of the output's backup is
// copied: the backup had only its temporary name and went with the process, the output is as it
// was, and nothing blocks the next run.
TEST_F(WindowsRun, KilledWhileTheBackupIsMadeLeavesNoBackup)
{
    const std::string& folder = Folder();
    const std::string old = Text(64 * 1024 * 1024);
    const long long quarter = static_cast<long long>(old.size()) / 4;
    ASSERT_TRUE(WriteBytes(folder + "\\in.txt", "abc")) << "cannot write the input";
    ASSERT_TRUE(WriteBytes(folder + "\\out.txt", old)) << "cannot write the output";
    std::string error;
    HeldFile held;
    ASSERT_TRUE(held.Hold(folder, {.file = "out.txt", .access = "r", .share = "rw"}, error)) << error;
    const HANDLE process = Start(s_exe, "-s -i in.txt -f b -r B out.txt", folder, error);
    ASSERT_NE(process, nullptr) << error;
    const long long killedAt = KillOnceWritten(process, folder, ".strindle-backup-*.tmp", quarter);
    ASSERT_GE(killedAt, 0) << "the run ended before a quarter of the backup was copied";
    Files after = ListFiles(folder);
    EXPECT_TRUE(after["out.txt"] == old) << "out.txt changed";
    EXPECT_EQ(after.size(), 2u) << "left behind: " << (after.size() > 2 ? std::next(after.begin(), 2)->first : "");
    held.Release();
    const HANDLE again = Start(s_exe, "-s -i in.txt -f b -r B out.txt", folder, error);
    ASSERT_NE(again, nullptr) << error;
    WaitForSingleObject(again, 600 * 1000);
    CloseHandle(again);
    EXPECT_EQ(ListFiles(folder)["out.txt"], "aBc");
}

// A sparse input of 4.5 GiB with matches at its start, around the 4 GiB mark and at its end: the
// count and the output's size show that no size or offset wraps at 32 bits. The shipped build is
// the 32-bit one: there the 64-bit sizes matter most, and there it always runs.
TEST_F(WindowsRun, LargeSparseInput)
{
    if (sizeof(void*) != 4 && !std::getenv("STRINDLE_LARGE_INPUT"))
        GTEST_SKIP() << "run by the 32-bit build, or where STRINDLE_LARGE_INPUT is set";
    const std::string& folder = Folder();
    const long long size = 4608LL * 1024 * 1024;
    const long long marks[] = {0, (4LL << 30) - 1, (4LL << 30) + 100, size - 3};
    bool written = true;
    const HANDLE h = CreateFileA((folder + "\\in.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &n, nullptr);
    for (long long at : marks) {
        LARGE_INTEGER pos;
        pos.QuadPart = at;
        if (!SetFilePointerEx(h, pos, nullptr, FILE_BEGIN) || !WriteFile(h, "fox", 3, &n, nullptr) || n != 3)
            written = false;
    }
    CloseHandle(h);
    ASSERT_TRUE(written) << "cannot write the input";
    DWORD exitCode = 0;
    std::string error;
    ASSERT_TRUE(RunProgram(s_exe, "-s -i in.txt -f fox -r wolf -l run.log out.txt", folder, exitCode, error)) << error;
    EXPECT_EQ(SizeOf(folder, "out.txt"), size + 4) << "the output's size";
    EXPECT_EQ(ReadBytes(folder + "\\run.log"), RunLog("in.txt", "out.txt", "wolf", "fox", "Replace count =4"))
        << "run log";
}

}   // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: windows_cases PATH-TO-STRINDLE-EXE PATH-TO-HOLD-FILE-EXE [GOOGLETEST-FLAGS]\n");
        return 2;
    }
    char full[MAX_PATH];
    if (!GetFullPathNameA(argv[1], MAX_PATH, full, nullptr))
        return 2;
    s_exe = full;
    if (!GetFullPathNameA(argv[2], MAX_PATH, full, nullptr))
        return 2;
    s_holder = full;
    std::printf("windows_cases: %s, driven by a %d-bit program\n", s_exe.c_str(), static_cast<int>(sizeof(void*) * 8));
    std::fflush(stdout);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    s_base = std::string(temp) + "strindle-windows-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(s_base.c_str(), nullptr);
    const int result = RUN_ALL_TESTS();
    RemoveDirectoryA(s_base.c_str());
    return result;
}
