// Runs Strindle.exe on cases that only Windows' own file semantics show: a held input, a log that
// holds the output name, a missing folder, a device as output. Usage: windows_cases PATH-TO-EXE
#include <windows.h>
#include <cstdio>
#include "../support/RunLog.h"
#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, std::string>;


struct Case
{
    const char* name;
    Files before;
    const char* held;     // a file this process holds open during the run
    std::string args;
    Files after;          // every file in the folder afterwards
    DWORD heldShare = 0;  // what the held file's handle lets others do
    DWORD attributes = 0; // given to out.txt (or in.txt when there is no out.txt) before the run, and
                          // expected on it afterwards with its creation time
};

const FILETIME kCreated = {0x12345678, 0x01c00000};

// The file whose attributes a case sets and checks.
std::string AttributedFile(const Case& c)
{
    return c.before.count("out.txt") ? "out.txt" : "in.txt";
}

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
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    std::string bytes;
    char buf[4096];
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

void RemoveFolder(const std::string& folder)
{
    for (const auto& [name, bytes] : ListFiles(folder)) {
        SetFileAttributesA((folder + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((folder + "\\" + name).c_str());
    }
    RemoveDirectoryA(folder.c_str());
}

std::string Show(const Files& files)
{
    std::string s;
    for (const auto& [name, bytes] : files) {
        s += "  " + name + ": \"";
        for (char c : bytes)
            s += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        s += "\"\n";
    }
    return s.empty() ? "  (none)\n" : s;
}

// Runs exe with args in folder; the exit status, or a message on failure.
bool RunProgram(const std::string& exe, const std::string& args, const std::string& folder,
                DWORD& exitCode, std::string& error)
{
    std::string cmd = "\"" + exe + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
        error = "cannot start the program: error " + std::to_string(GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    const DWORD wait = WaitForSingleObject(pi.hProcess, 900 * 1000);
    if (wait != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hProcess);
        error = "the program did not end in time";
        return false;
    }
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hProcess);
    return true;
}

bool RunCase(const std::string& exe, const std::string& base, const Case& c)
{
    const std::string folder = base + "\\" + c.name;
    RemoveFolder(folder);
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
        std::printf("[FAIL] %s: cannot create %s\n", c.name, folder.c_str());
        return false;
    }
    for (const auto& [name, bytes] : c.before)
        WriteBytes(folder + "\\" + name, bytes);
    const std::string attributed = folder + "\\" + AttributedFile(c);
    if (c.attributes) {
        const HANDLE h = CreateFileA(attributed.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        SetFileTime(h, &kCreated, nullptr, nullptr);
        CloseHandle(h);
        SetFileAttributesA(attributed.c_str(), c.attributes);
    }
    // What the system made of them (Wine, for one, keeps only some attributes).
    WIN32_FILE_ATTRIBUTE_DATA given = {};
    GetFileAttributesExA(attributed.c_str(), GetFileExInfoStandard, &given);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.held) {
        held = CreateFileA((folder + "\\" + c.held).c_str(), GENERIC_READ, c.heldShare, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            std::printf("[FAIL] %s: cannot hold %s\n", c.name, c.held);
            return false;
        }
    }
    DWORD exitCode = 0;
    std::string error;
    const bool ran = RunProgram(exe, c.args, folder, exitCode, error);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(attributed.c_str(), GetFileExInfoStandard, &data);
    const Files after = ListFiles(folder);
    RemoveFolder(folder);

    if (!ran) {
        std::printf("[FAIL] %s: %s\n", c.name, error.c_str());
        return false;
    }
    bool ok = true;
    if (exitCode != 0) {
        std::printf("[FAIL] %s: exit status %lu, expected 0\n", c.name, exitCode);
        ok = false;
    }
    // Wine derives a creation time from the Unix file and cannot set one: checked where it can.
    const bool timeKept = CompareFileTime(&given.ftCreationTime, &kCreated) != 0 ||
                          CompareFileTime(&data.ftCreationTime, &kCreated) == 0;
    if (c.attributes && (data.dwFileAttributes != given.dwFileAttributes || !timeKept)) {
        std::printf("[FAIL] %s: attributes 0x%lx and creation time %08lx%08lx afterwards, expected 0x%lx and "
                    "%08lx%08lx\n", c.name, data.dwFileAttributes, data.ftCreationTime.dwHighDateTime,
                    data.ftCreationTime.dwLowDateTime, given.dwFileAttributes,
                    given.ftCreationTime.dwHighDateTime, given.ftCreationTime.dwLowDateTime);
        ok = false;
    }
    if (after != c.after) {
        std::printf("[FAIL] %s: files afterwards\n%s  expected\n%s", c.name, Show(after).c_str(),
                    Show(c.after).c_str());
        ok = false;
    }
    if (ok)
        std::printf("[PASS] %s\n", c.name);
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: windows_cases PATH-TO-STRINDLE-EXE\n");
        return 2;
    }
    char full[MAX_PATH];
    if (!GetFullPathNameA(argv[1], MAX_PATH, full, nullptr))
        return 2;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string base = std::string(temp) + "strindle-windows-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(base.c_str(), nullptr);

    const std::vector<Case> cases = {
        {"HeldInputCannotBeOpened", {{"in.txt", "abc"}}, "in.txt",
         "-s -i in.txt -f b -r B -l run.log out.txt",
         {{"in.txt", "abc"}, {"run.log", RunLog("in.txt", "out.txt", "B", "b", "ERROR=Failed to open file [in.txt]")}}},
        {"LogNamingTheOutput", {{"in.txt", "abc"}, {"out.txt", "earlier"}}, nullptr,
         "-s -i in.txt -f b -r B -l out.txt out.txt",
         {{"in.txt", "abc"}, {"out.txt", RunLog("in.txt", "out.txt", "B", "b", "ERROR=Failed to open file [out.txt]")}}},
        {"OutputFolderMissing", {{"in.txt", "abc"}}, nullptr,
         "-s -i in.txt -f b -l run.log nodir\\out.txt",
         {{"in.txt", "abc"}, {"run.log", RunLog("in.txt", "nodir\\out.txt", "", "b", "ERROR=Failed to open file [nodir\\out.txt]")}}},
        {"DeviceOutputIsWrittenDirectly", {{"in.txt", "abc"}}, nullptr,
         "-s -i in.txt -f b -r B -l run.log NUL",
         {{"in.txt", "abc"}, {"run.log", RunLog("in.txt", "NUL", "B", "b", "Replace count =1")}}},
        // A create-always open refuses these attributes: so does the run, and nothing changes.
        {"ReadOnlyOutputRefused", {{"in.txt", "abc"}, {"out.txt", "keep"}}, nullptr, "-s -i in.txt -f b -r B -l run.log out.txt",
         {{"in.txt", "abc"}, {"out.txt", "keep"}, {"run.log", RunLog("in.txt", "out.txt", "B", "b", "ERROR=Failed to open file [out.txt]")}},
         0, FILE_ATTRIBUTE_READONLY},
        {"ReadOnlyInputInPlaceRefused", {{"in.txt", "abc"}}, nullptr, "-s -i in.txt -f b -r B -l run.log in.txt",
         {{"in.txt", "abc"}, {"run.log", RunLog("in.txt", "in.txt", "B", "b", "ERROR=Failed to open file [in.txt]")}},
         0, FILE_ATTRIBUTE_READONLY},
        {"HiddenOutputRefused", {{"in.txt", "abc"}, {"out.txt", "keep"}}, nullptr, "-s -i in.txt -f b -r B -l run.log out.txt",
         {{"in.txt", "abc"}, {"out.txt", "keep"}, {"run.log", RunLog("in.txt", "out.txt", "B", "b", "ERROR=Failed to open file [out.txt]")}},
         0, FILE_ATTRIBUTE_HIDDEN},
        {"SystemOutputRefused", {{"in.txt", "abc"}, {"out.txt", "keep"}}, nullptr, "-s -i in.txt -f b -r B -l run.log out.txt",
         {{"in.txt", "abc"}, {"out.txt", "keep"}, {"run.log", RunLog("in.txt", "out.txt", "B", "b", "ERROR=Failed to open file [out.txt]")}},
         0, FILE_ATTRIBUTE_SYSTEM},
        // The new content keeps the output's attributes and creation time.
        {"OutputKeepsItsAttributes", {{"in.txt", "abc"}, {"out.txt", "old"}}, nullptr, "-s -i in.txt -f b -r B out.txt",
         {{"in.txt", "abc"}, {"out.txt", "aBc"}}, 0, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
        {"InPlaceKeepsItsAttributes", {{"in.txt", "abc"}}, nullptr, "-s -i in.txt -f b -r B in.txt",
         {{"in.txt", "aBc"}}, 0, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
        // Another program reads the output and lets others write it: the name cannot be replaced,
        // but a plain open can write it, so the run does.
        {"OutputHeldWithWriteSharing", {{"in.txt", "abc"}, {"out.txt", "earlier"}}, "out.txt",
         "-s -i in.txt -f b -r B -l run.log out.txt",
         {{"in.txt", "abc"}, {"out.txt", "aBc"}, {"run.log", RunLog("in.txt", "out.txt", "B", "b", "Replace count =1")}},
         FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"OutputHeldWithoutWriteSharing", {{"in.txt", "abc"}, {"out.txt", "earlier"}}, "out.txt",
         "-s -i in.txt -f b -r B -l run.log out.txt",
         {{"in.txt", "abc"}, {"out.txt", "earlier"}, {"run.log", RunLog("in.txt", "out.txt", "B", "b", "ERROR=Failed to open file [out.txt]")}},
         FILE_SHARE_READ},
    };
    int passed = 0;
    int failed = 0;
    for (const Case& c : cases)
        (RunCase(full, base, c) ? passed : failed)++;
    RemoveDirectoryA(base.c_str());
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
