// How the Win32 backend stages the output, and what another program can and cannot do to a run:
// names taken before the run, the output or its folder swapped between the look-up and the
// write, a pipe that counts its clients. Each swap happens while the run is held at one call.
#include "Folder.h"
#include "ReplaceJob.h"
#include "SysCalls.h"
#include "WinFaults.h"
#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <sddl.h>

using winfault::Call;
using winfault::Role;

namespace {

using Files = std::map<std::string, std::string>;

CReplaceParams Params(const char* output, const char* log = "")
{
    return {.strInputFile = "in.txt", .strOutputFile = output, .strReplaceString = "B", .strFindString = "b",
            .strLogFile = log};
}

std::string Joined(const std::vector<std::string>& trace)
{
    std::string s;
    for (const auto& t : trace)
        s += t + "\n";
    return s;
}

// The owner, group and access-control list of path, as text.
std::string Security(const std::string& path)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                      DACL_SECURITY_INFORMATION;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return "<unreadable>";
    LPSTR text = nullptr;
    std::string s = ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, what, &text, nullptr)
                        ? text
                        : "<unconvertible>";
    LocalFree(text);
    LocalFree(sd);
    return s;
}

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The temporary names come from the system's random source, and names already taken in the
// folder (a killed run's leftover, a folder planted there) are passed over and left alone.
TEST(Staging, TakenTemporaryNamesAreLeftAlone)
{
    fault::CurrentFolder folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    fault::Write(winfault::Injector::TempName(0), "a killed run's leftover");
    ASSERT_TRUE(CreateDirectoryA(winfault::Injector::TempName(1).c_str(), nullptr));
    fault::Write(winfault::Injector::TempName(1) + "\\inside.txt", "must stay");
    std::vector<std::string> trace;
    {
        winfault::Injector injector("in.txt", "out.txt", "");
        CReplaceJob job;
        EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
        trace = injector.Trace();
    }
    const Files want = {{"in.txt", "abc"},
                        {"out.txt", "aBc"},
                        {winfault::Injector::TempName(0), "a killed run's leftover"},
                        {winfault::Injector::TempName(1) + "\\inside.txt", "must stay"}};
    EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
    const std::vector<std::string> tried = {"create temp " + winfault::Injector::TempName(0),
                                            "create temp " + winfault::Injector::TempName(1),
                                            "create temp " + winfault::Injector::TempName(2)};
    EXPECT_TRUE(std::search(trace.begin(), trace.end(), tried.begin(), tried.end()) != trace.end()) << Joined(trace);
}

// From its first byte on, the new content is no more open than the output: the temporary file is
// created with the output's own owner, group and access-control list, and the replaced output
// has them; a new output gets what a plain create gives it.
TEST(Staging, TemporaryFileIsCreatedWithTheOutputsSecurity)
{
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing output" : "a new output");
        fault::CurrentFolder folder;
        fault::Write("in.txt", "abc");
        if (existing)
            fault::Write("out.txt", "earlier");
        const std::string before = existing ? Security("out.txt") : "";
        winfault::Injector injector("in.txt", "out.txt", "");
        CReplaceJob job;
        EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
        EXPECT_EQ(injector.TempSecurityAtCreation(), before);
        if (existing) {
            EXPECT_EQ(Security("out.txt"), before);
        }
        EXPECT_EQ(fault::Read("out.txt"), "aBc");
    }
}

// The new content is marked for archiving, as a plain write marks it, and keeps the attributes its
// content has nothing to do with.
TEST(Staging, NewContentIsMarkedForArchiving)
{
    fault::CurrentFolder folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    winfault::Injector injector("in.txt", "out.txt", "",
                                {{.call = Call::getInfo, .role = Role::target, .times = 0,
                                  .addAttributes = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED}});
    CReplaceJob job;
    EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
    EXPECT_EQ(injector.TempAttributesSet(), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
}

// An encrypted output is written through, and neither its new content nor its old one, kept
// aside meanwhile, is ever on disk in the clear.
TEST(Staging, EncryptedOutputContentIsNeverInTheClear)
{
    fault::CurrentFolder folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    const std::string id = fault::FileId("out.txt");
    winfault::Injector injector("in.txt", "out.txt", "",
                                {{.call = Call::getInfo, .role = Role::target, .times = 0,
                                  .addAttributes = FILE_ATTRIBUTE_ENCRYPTED}});
    CReplaceJob job;
    EXPECT_EQ(job.Run(Params("out.txt")), CReplaceJob::resultDone);
    const DWORD encrypted = FILE_ATTRIBUTE_ENCRYPTED;
    EXPECT_EQ(injector.TempAttributesAtCreation(), (std::vector<DWORD>{encrypted, encrypted}));
    EXPECT_EQ(fault::FileId("out.txt"), id) << "a new file took the output's name";
    EXPECT_EQ(fault::Read("out.txt"), "aBc");
}

// Another program gives the output's name to another file after the run looked it up: neither
// that file nor the one that had the name is written.
TEST(Staging, OutputSwappedAfterTheLookUpIsNotWritten)
{
    fault::CurrentFolder folder;
    fault::Write("in.txt", "abc");
    fault::Write("out.txt", "earlier");
    int result;
    {
        winfault::Injector injector("in.txt", "out.txt", "run.log",
                                    {{.call = Call::createFile, .role = Role::target, .creation = OPEN_EXISTING,
                                      .hold = [] {
                                          ASSERT_TRUE(MoveFileA("out.txt", "moved.txt"));
                                          fault::Write("out.txt", "planted");
                                      }}});
        CReplaceJob job;
        result = job.Run(Params("out.txt", "run.log"));
        EXPECT_EQ(injector.Fired(), std::vector<int>{1});
    }
    EXPECT_EQ(result, CReplaceJob::resultOutputOpen);
    const Files want = {{"in.txt", "abc"}, {"moved.txt", "earlier"}, {"out.txt", "planted"},
                        {"run.log", "[LOG]\r\nInputFile=in.txt\r\nOutputFile=out.txt\r\nReplaceString=B\r\n"
                                    "FindString=b\r\nERROR=Failed to open file [out.txt]\r\n"}};
    EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
}

// Another program moves the output's folder away and puts another in its place after the run
// looked the name up: the run goes on in the folder it holds, and the new folder is not touched.
TEST(Staging, FolderSwappedAfterTheLookUpIsNotWritten)
{
    fault::CurrentFolder folder;
    fault::Write("in.txt", "abc");
    fault::Write("sub\\out.txt", "earlier");
    int result;
    {
        winfault::Injector injector("in.txt", "sub\\out.txt", "",
                                    {{.call = Call::createFile, .role = Role::target, .creation = OPEN_EXISTING,
                                      .hold = [] {
                                          ASSERT_TRUE(MoveFileA("sub", "moved"));
                                          fault::Write("sub\\out.txt", "planted");
                                      }}});
        CReplaceJob job;
        result = job.Run(Params("sub\\out.txt"));
        EXPECT_EQ(injector.Fired(), std::vector<int>{1});
    }
    if (!UnderWine()) {
        EXPECT_EQ(result, CReplaceJob::resultDone);
        const Files want = {{"in.txt", "abc"}, {"moved\\out.txt", "aBc"}, {"sub\\out.txt", "planted"}};
        EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
        return;
    }
    // Wine keeps the path a handle was opened by, not the folder itself: the rename through the
    // held folder then looks for the temporary file at its old path and fails, and the temporary
    // file, whose deletion Wine makes by that path too, stays. The new folder is not touched.
    EXPECT_EQ(result, CReplaceJob::resultOutputOpen);
    const Files want = {{"in.txt", "abc"},
                        {"moved\\out.txt", "earlier"},
                        {"moved\\" + winfault::Injector::TempName(0), "aBc"},
                        {"sub\\out.txt", "planted"}};
    EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
}

// A pipe as output is opened once: a pipe server that takes one client gets the whole output
// from that client, with no look at the name before.
TEST(Staging, PipeAsOutputIsOpenedOnce)
{
    fault::CurrentFolder folder;
    fault::Write("in.txt", "abc");
    const std::string pipe = "\\\\.\\pipe\\strindle-fault-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                           65536, 0, nullptr);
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

} // namespace
