// How the Win32 backend stages the output, and what another program can and cannot do to a run:
// names taken before the run, the output or its folder swapped between the look-up and the
// write, a pipe that counts its clients. Each swap happens while the run is held at one call.
#include "Folder.h"
#include "ReplaceJob.h"
#include "SysCalls.h"
#include "WinFaults.h"
#include <windows.h>
#include <algorithm>
#include <optional>
#include <gtest/gtest.h>
#include <sddl.h>

using winfault::Call;
using winfault::Role;

namespace {

using Files = std::map<std::string, std::string>;

CReplaceParams Params(const char* output, const char* log = "")
{
    return {.strInputFile = "in.txt",
            .strOutputFile = output,
            .strReplaceString = "B",
            .strFindString = "b",
            .strLogFile = log};
}

std::string Joined(const std::vector<std::string>& trace)
{
    std::string s;
    for (const auto& t : trace)
        s += t + "\n";
    return s;
}

// The temporary files a trace shows created, by name, in order.
std::vector<std::string> TempNamesIn(const std::vector<std::string>& trace)
{
    const std::string created = "create temp ";
    std::vector<std::string> names;
    for (const auto& t : trace)
        if (t.rfind(created, 0) == 0)
            names.push_back(t.substr(created.size()));
    return names;
}

// The owner, group and access-control list of path, as text.
std::string Security(const std::string& path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return "<unreadable>";
    std::string s = winfault::SecurityText(sd);
    LocalFree(sd);
    return s;
}

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The security descriptor text sddl with every entry that lets everyone in stripped of the right
// to execute: what a new file is created with under Wine, where that right would give others the
// execute bit of the Unix mode.
std::string WithoutExecuteForEveryone(const std::string& sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return "<unconvertible>";
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    if (GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) && present && dacl)
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* p = nullptr;
            if (GetAce(dacl, i, &p) && static_cast<ACE_HEADER*>(p)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
                EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(p)->SidStart, everyone)) {
                MapGenericMask(&static_cast<ACCESS_ALLOWED_ACE*>(p)->Mask, &mapping);
                static_cast<ACCESS_ALLOWED_ACE*>(p)->Mask &= ~static_cast<ACCESS_MASK>(FILE_EXECUTE);
            }
        }
    FreeSid(everyone);
    std::string s = winfault::SecurityText(sd);
    LocalFree(sd);
    return s;
}

// The temporary names a run tries, in turn, as its trace shows them: those of a run whose first
// `refused` tries find the name taken. An injector's random source counts from the same start in
// every run, so the next run tries the same names.
std::vector<std::string> TempNamesTried(int refused)
{
    fault::CurrentDirectory scratch;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    winfault::Injector injector(
        "in.txt", "out.txt", "",
        {{.call = Call::createFile, .role = Role::temp, .err = ERROR_FILE_EXISTS, .times = refused}});
    CReplaceJob job;
    EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
    return TempNamesIn(injector.Trace());
}

// The temporary names a run tries come from the system's random source, and names already taken
// in the folder (a killed run's leftover, a folder planted there) are passed over and left alone.
TEST(Staging, TakenTemporaryNamesAreLeftAlone)
{
    const std::vector<std::string> names = TempNamesTried(2);
    ASSERT_EQ(names.size(), 3u);
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    fault::Write(names[0], "a killed run's leftover");
    ASSERT_TRUE(CreateDirectoryA(names[1].c_str(), nullptr));
    fault::Write(names[1] + "\\inside.txt", "must stay");
    std::vector<std::string> trace;
    {
        winfault::Injector injector("in.txt", "out.txt", "");
        CReplaceJob job;
        EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
        trace = injector.Trace();
    }
    const Files want = {{"in.txt", "abc"},
                        {"out.txt", "aBc"},
                        {names[0], "a killed run's leftover"},
                        {names[1] + "\\inside.txt", "must stay"}};
    EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
    const std::vector<std::string> tried = {"create temp " + names[0], "create temp " + names[1],
                                            "create temp " + names[2]};
    EXPECT_TRUE(std::search(trace.begin(), trace.end(), tried.begin(), tried.end()) != trace.end()) << Joined(trace);
}

// From its first byte on, the new content is no more open than the output: the temporary file is
// created with the output's own owner, group and access-control list, and the replaced output
// has them; a new output gets what a plain create gives it. Under Wine, which makes the Unix mode
// up from that list, the entries for everyone leave out the right to execute, and the list read
// back afterwards is the output's all the same.
TEST(Staging, TemporaryFileIsCreatedWithTheOutputsSecurity)
{
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing output" : "a new output");
        fault::CurrentDirectory folder;
        fault::Write("in.txt", "abc");
        if (existing)
            fault::Write("out.txt", "earlier");
        const std::string before = existing ? Security("out.txt") : "";
        winfault::Injector injector("in.txt", "out.txt", "");
        CReplaceJob job;
        EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
        EXPECT_EQ(injector.TempSecurityAtCreation(),
                  existing && UnderWine() ? WithoutExecuteForEveryone(before) : before);
        if (existing) {
            EXPECT_EQ(Security("out.txt"), before);
        }
        EXPECT_EQ(fault::Read("out.txt"), "aBc");
    }
}

// The backup of an output written through (here for a refused rename) is no more open than the
// output either: it is created with the output's security descriptor, under Wine with the same
// exception for everyone's right to execute.
TEST(Staging, BackupIsCreatedWithTheOutputsSecurity)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    const std::string before = Security("out.txt");
    winfault::Injector injector("in.txt", "out.txt", "", {{Call::move, Role::temp, ERROR_ACCESS_DENIED}});
    CReplaceJob job;
    EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
    EXPECT_EQ(injector.BackupSecurityAtCreation(), UnderWine() ? WithoutExecuteForEveryone(before) : before);
    EXPECT_EQ(Security("out.txt"), before);
    EXPECT_EQ(fault::Read("out.txt"), "aBc");
}

// The backup of an output written through has its name only once it is whole and flushed: until
// then it has a temporary one and is marked to vanish with the process. Its naming replaces
// nothing; where it fails, nothing is written into the output and nothing is left.
TEST(Staging, BackupIsNamedOnlyOnceWholeAndFlushed)
{
    for (const bool nameTaken : {false, true}) {
        SCOPED_TRACE(nameTaken ? "its name taken meanwhile" : "named");
        fault::CurrentDirectory folder;
        fault::Write("in.txt", "abc");
        fault::Write("out.txt", "earlier");
        std::map<std::string, std::string> atCopy, atFirstWrite;
        std::vector<winfault::Fault> faults{
            {Call::move, Role::temp, ERROR_ACCESS_DENIED},
            {.call = Call::writeFile, .role = Role::backup, .hold = [&] { atCopy = fault::Snapshot(); }},
            {.call = Call::writeFile, .role = Role::target, .hold = [&] { atFirstWrite = fault::Snapshot(); }}};
        if (nameTaken)
            faults.push_back({Call::move, Role::backup, ERROR_ALREADY_EXISTS});
        int result;
        {
            winfault::Injector injector("in.txt", "out.txt", "", faults);
            CReplaceJob job;
            result = job.Run(Params("out.txt"));
        }
        EXPECT_EQ(atCopy.count("out.txt.strindle-backup"), 0u) << "named before it is whole";
        if (nameTaken) {
            EXPECT_EQ(result, CReplaceJob::resultOutputOpen);
            EXPECT_TRUE(atFirstWrite.empty()) << "written into without a backup";
        } else {
            EXPECT_EQ(result, CReplaceJob::resultDone);
            EXPECT_EQ(atFirstWrite["out.txt.strindle-backup"], "earlier");
        }
        EXPECT_EQ(fault::Snapshot(),
                  (std::map<std::string, std::string>{{"in.txt", "abc"}, {"out.txt", nameTaken ? "earlier" : "aBc"}}));
    }
}

// Only the program's own backup refuses a later run: another file at its name, a log given that
// name among them, refuses only a write through the output, and a run that replaces the output goes
// on. The backup a failed write left is known by its mark and refuses every later run.
TEST(Staging, OnlyItsOwnBackupIsCalledABackup)
{
    const winfault::Fault refusedMove = {Call::move, Role::temp, ERROR_ACCESS_DENIED};
    for (const bool log : {false, true})
        for (const bool through : {false, true}) {
            SCOPED_TRACE(std::string(log ? "a log" : "a file") + (through ? ", written through" : ", replaced"));
            fault::CurrentDirectory folder;
            fault::Write("in.txt", "abc");
            fault::Write("out.txt", "earlier");
            if (!log)
                fault::Write("out.txt.strindle-backup", "someone's notes");
            int result;
            {
                winfault::Injector injector("in.txt", "out.txt", "",
                                            through ? std::vector<winfault::Fault>{refusedMove}
                                                    : std::vector<winfault::Fault>{});
                CReplaceJob job;
                result = job.Run(Params("out.txt", log ? "out.txt.strindle-backup" : ""));
            }
            EXPECT_EQ(result, through ? CReplaceJob::resultOutputOpen : CReplaceJob::resultDone);
            EXPECT_EQ(fault::Read("out.txt"), through ? "earlier" : "aBc");
            if (!log) {
                EXPECT_EQ(fault::Read("out.txt.strindle-backup"), "someone's notes");
            }
        }

    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    {
        winfault::Injector injector(
            "in.txt", "out.txt", "",
            {refusedMove, {.call = Call::writeFile, .role = Role::target, .err = ERROR_DISK_FULL, .after = 1}});
        CReplaceJob job;
        EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultOutputWrite);
    }
    ASSERT_EQ(fault::Read("out.txt.strindle-backup"), "earlier");
    CReplaceJob job;
    EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultOutputOpen);
    EXPECT_EQ(fault::Read("out.txt.strindle-backup"), "earlier");
}

// A new output's name that another program takes while the run writes it is not replaced: that
// file stays as its maker wrote it, and the run ends as if the output could not be created.
TEST(Staging, NewcomerOutputIsNotReplaced)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    int result;
    {
        winfault::Injector injector("in.txt", "out.txt", "", {{.call = Call::move, .role = Role::temp, .hold = [] {
                                                                   fault::Write("out.txt", "the newcomer's");
                                                               }}});
        CReplaceJob job;
        result = job.Run(Params("out.txt"));
    }
    EXPECT_EQ(result, CReplaceJob::resultOutputOpen);
    EXPECT_EQ(fault::Snapshot(), (Files{{"in.txt", "abc"}, {"out.txt", "the newcomer's"}}));
}

// A symlink that leads to no file, planted at a new output's name during the run (a Unix symlink,
// made by ln, which Wine starts as any program; as the new content is written, before the
// rename), is a newcomer too: the rename, which would replace it, is not made. A symlink that comes
// between that check and the rename itself is replaced, as Wine's rename does.
// Runs the Unix program at Z:\\bin\\NAME with the arguments in command (NAME first), in the current
// folder, and waits for it.
void RunUnix(const wchar_t* pszProgram, std::wstring command)
{
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessW(pszProgram, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// In place, no temporary file is created before the first change: none at all where nothing
// changes, and the file is left alone; one, then, where something does.
TEST(Staging, InPlaceMakesNoFileBeforeTheFirstChange)
{
    for (const char* find : {"z", "b"}) {
        SCOPED_TRACE(find);
        fault::CurrentDirectory folder;
        fault::Write("in.txt", "abc");
        std::vector<std::string> trace;
        int result;
        {
            winfault::Injector injector("in.txt", "in.txt", "");
            CReplaceJob job;
            CReplaceParams params = Params("in.txt");
            params.strFindString = find;
            result = job.Run(params);
            trace = injector.Trace();
        }
        EXPECT_EQ(result, CReplaceJob::resultDone);
        const bool changes = find[0] == 'b';
        EXPECT_EQ(TempNamesIn(trace).size(), changes ? 1u : 0u) << Joined(trace);
        EXPECT_EQ(fault::Snapshot(), (Files{{"in.txt", changes ? "aBc" : "abc"}}));
    }
}

// The Unix name Wine gives the file pszName in the current folder; empty where this is no Wine.
std::wstring UnixName(const wchar_t* pszName)
{
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t full[MAX_PATH];
    if (!toUnix || GetFullPathNameW(pszName, MAX_PATH, full, nullptr) == 0)
        return {};
    char* unix = toUnix(full);
    std::wstring name;
    for (const char* p = unix; p && *p; ++p)
        name += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    HeapFree(GetProcessHeap(), 0, unix);
    return name;
}

// Plants out.txt in the current folder (its Unix name unixName): a Unix symlink that leads to no
// file, nowhere.txt. Returns once Wine shows it, since Wine's wait for a Unix program may end before
// the program does.
void PlantDanglingLink(const std::wstring& unixName)
{
    RunUnix(L"Z:\\bin\\ln", L"ln -s nowhere.txt " + unixName);
    for (int i = 0; i < 500; ++i) {
        WIN32_FIND_DATAW found;
        const HANDLE h = FindFirstFileW(L"out.txt", &found);
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
            return;
        }
        if (GetLastError() == ERROR_NO_MORE_FILES)
            return;
        Sleep(10);
    }
}

TEST(Staging, NewcomerDanglingSymlinkIsNotReplaced)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    const std::wstring out = UnixName(L"out.txt");
    if (out.empty())
        GTEST_SKIP() << "not under Wine: no Unix symlink can be made";
    const auto plant = [&out] { PlantDanglingLink(out); };
    int result;
    {
        winfault::Injector injector("in.txt", "out.txt", "",
                                    {{.call = Call::writeFile, .role = Role::temp, .hold = plant}});
        CReplaceJob job;
        result = job.Run(Params("out.txt"));
    }
    EXPECT_EQ(result, CReplaceJob::resultOutputOpen);
    EXPECT_EQ(GetFileAttributesW(L"out.txt"), INVALID_FILE_ATTRIBUTES) << "the symlink was replaced by a file";
    WIN32_FIND_DATAW found;
    EXPECT_EQ(FindFirstFileW(L"out.txt", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES)) << "the symlink is gone";
    RunUnix(L"Z:\\bin\\rm", L"rm -f " + out);   // the symlink itself, which the folder's cleanup cannot see
}

// Where a look at a symlink that leads to no file fails, the run takes the reading that loses
// nothing: the name is no such symlink (its listing failed), or the file made through it is no
// probe's own (its times could not be read). Either way the output gets its content.
struct ProbeCase
{
    const char* name;
    Call call;
};

TEST(Staging, FailedSymlinkProbesLoseNothing)
{
    for (const ProbeCase& c : {ProbeCase{"ListingFails", Call::findFile}, ProbeCase{"TimesFail", Call::getBasicInfo}}) {
        SCOPED_TRACE(c.name);
        fault::CurrentDirectory folder;
        fault::Write("in.txt", "abc");
        const std::wstring out = UnixName(L"out.txt");
        if (out.empty())
            GTEST_SKIP() << "not under Wine: no Unix symlink can be made";
        PlantDanglingLink(out);
        int result;
        std::vector<int> fired;
        {
            winfault::Injector injector(
                "in.txt", "out.txt", "",
                {{.call = c.call, .role = Role::target, .err = ERROR_ACCESS_DENIED, .times = 0}});
            CReplaceJob job;
            result = job.Run(Params("out.txt"));
            fired = injector.Fired();
        }
        EXPECT_EQ(result, CReplaceJob::resultDone);
        EXPECT_GT(fired.at(0), 0) << "the look went past the call table";
        EXPECT_EQ(fault::Read("out.txt"), "aBc");
        EXPECT_EQ(fault::Read("in.txt"), "abc");
        // Taken for a file that was there, the file the symlink leads to gets the content, and the
        // symlink stays.
        if (c.call == Call::getBasicInfo) {
            EXPECT_EQ(fault::Read("nowhere.txt"), "aBc");
        }
        RunUnix(L"Z:\\bin\\rm", L"rm -f " + out);   // a symlink left, which the folder's cleanup cannot see
    }
}

// The new content is marked for archiving, as a plain write marks it, and keeps the attributes its
// content has nothing to do with.
TEST(Staging, NewContentIsMarkedForArchiving)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    winfault::Injector injector("in.txt", "out.txt", "",
                                {{.call = Call::getInfo,
                                  .role = Role::target,
                                  .times = 0,
                                  .addAttributes = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED}});
    CReplaceJob job;
    EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
    EXPECT_EQ(injector.TempAttributesSet(),
              static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
}

// An encrypted output is written through, and neither its new content nor its old one, kept
// aside meanwhile, is ever on disk in the clear.
TEST(Staging, EncryptedOutputContentIsNeverInTheClear)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    const std::string id = fault::FileId("out.txt");
    winfault::Injector injector(
        "in.txt", "out.txt", "",
        {{.call = Call::getInfo, .role = Role::target, .times = 0, .addAttributes = FILE_ATTRIBUTE_ENCRYPTED}});
    CReplaceJob job;
    EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
    const DWORD encrypted = FILE_ATTRIBUTE_ENCRYPTED;
    EXPECT_EQ(injector.TempAttributesAtCreation(), (std::vector<DWORD>{encrypted, encrypted}));
    EXPECT_EQ(fault::FileId("out.txt"), id) << "a new file took the output's name";
    EXPECT_EQ(fault::Read("out.txt"), "aBc");
}

// Another program swapping names while a run is held where it looks at the existing output (the
// open that checks it for writing): the run writes only the file it looked up, or nothing.

// The output's name is given to another file.
void OutputSwapped()
{
    ASSERT_TRUE(MoveFileA("out.txt", "moved.txt"));
    fault::Write("out.txt", "planted");
}

// The output's folder is moved away and another put in its place.
void FolderSwapped()
{
    ASSERT_TRUE(MoveFileA("sub", "moved"));
    fault::Write("sub\\out.txt", "planted");
}

// In a case's files, this stands for the first temporary name the run tried.
const std::string kTemp = "<temp>";

struct SwapCase
{
    const char* name;
    const char* output;
    const char* log;   // "" for none
    Files before;      // besides in.txt
    void (*swap)();
    int result;
    Files after;   // besides in.txt
    // Where Wine differs from Windows (see the case), what it gives instead.
    std::optional<std::pair<int, Files>> underWine = std::nullopt;
};

const SwapCase kSwapCases[] = {
    // Neither the file that took the output's name nor the one that had it is written.
    {"OutputSwappedAfterTheLookUpIsNotWritten",
     "out.txt",
     "run.log",
     {{"out.txt", "earlier"}},
     OutputSwapped,
     CReplaceJob::resultOutputOpen,
     {{"moved.txt", "earlier"},
      {"out.txt", "planted"},
      {"run.log",
       "[LOG]\r\nInputFile=in.txt\r\nOutputFile=out.txt\r\nReplaceString=B\r\n"
       "FindString=b\r\nERROR=Failed to open file [out.txt]\r\n"}}},
    // The run goes on in the folder it holds, and the new folder is not touched. Wine keeps the
    // path a handle was opened by, not the folder itself: the rename through the held folder then
    // looks for the temporary file at its old path and fails, and the temporary file, whose
    // deletion Wine makes by that path too, stays. The new folder is not touched there either.
    {"FolderSwappedAfterTheLookUpIsNotWritten",
     "sub\\out.txt",
     "",
     {{"sub\\out.txt", "earlier"}},
     FolderSwapped,
     CReplaceJob::resultDone,
     {{"moved\\out.txt", "aBc"}, {"sub\\out.txt", "planted"}},
     std::pair<int, Files>{CReplaceJob::resultOutputOpen,
                           {{"moved\\out.txt", "earlier"}, {"moved\\" + kTemp, "aBc"}, {"sub\\out.txt", "planted"}}}},
};

void PrintTo(const SwapCase& c, std::ostream* os)
{
    *os << c.name;
}

class Swapped : public testing::TestWithParam<SwapCase>
{};

TEST_P(Swapped, WritesOnlyWhatWasLookedUp)
{
    const SwapCase& c = GetParam();
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    for (const auto& [name, bytes] : c.before)
        fault::Write(name, bytes);
    int result;
    std::vector<std::string> temps;
    {
        winfault::Injector injector(
            "in.txt", c.output, c.log,
            {{.call = Call::createFile, .role = Role::target, .creation = OPEN_EXISTING, .hold = c.swap}});
        CReplaceJob job;
        result = job.Run(Params(c.output, c.log));
        EXPECT_EQ(injector.Fired(), std::vector<int>{1}) << "the step was never reached";
        temps = TempNamesIn(injector.Trace());
    }
    const auto& [wantResult, after] = c.underWine && UnderWine() ? *c.underWine : std::pair(c.result, c.after);
    EXPECT_EQ(result, wantResult);
    Files want = {{"in.txt", "abc"}};
    for (const auto& [name, bytes] : after) {
        const size_t at = name.find(kTemp);
        if (at == std::string::npos) {
            want[name] = bytes;
        } else {
            ASSERT_FALSE(temps.empty()) << "no temporary file was created";
            want[name.substr(0, at) + temps[0]] = bytes;
        }
    }
    EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Swapped, testing::ValuesIn(kSwapCases),
                         [](const testing::TestParamInfo<SwapCase>& i) { return std::string(i.param.name); });

// A pipe as output is opened once: a pipe server that takes one client gets the whole output
// from that client, with no look at the name before.
TEST(Staging, PipeAsOutputIsOpenedOnce)
{
    fault::CurrentDirectory folder;
    fault::Write("in.txt", "abc");
    const std::string pipe = "\\\\.\\pipe\\strindle-fault-" + std::to_string(GetCurrentProcessId());
    const HANDLE server =
        CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::vector<std::string> trace;
    {
        winfault::Injector injector("in.txt", pipe, "");
        CReplaceJob job;
        EXPECT_EQ(job.Run(Params(pipe.c_str())), CReplaceJob::resultDone);
        trace = injector.Trace();
    }
    char buf[16] = {};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(server, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "aBc");
    CloseHandle(server);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& t) { return t.rfind("create target", 0) == 0; }),
              1)
        << Joined(trace);
}

// The program adds its own error mode to the one it was started with.
TEST(ErrorMode, IsAddedToTheCallersMode)
{
    const UINT previous = GetErrorMode();
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    win32::QuietFileErrors();
    const UINT mode = GetErrorMode();
    SetErrorMode(previous);
    EXPECT_EQ(mode, static_cast<UINT>(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
}

}   // namespace
