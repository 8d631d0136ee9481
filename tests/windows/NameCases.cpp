// Runs Strindle.exe with names and strings that the ANSI code page cannot hold, or holds only as a
// look-alike: each name as input, as output and as log, and each find or replace string; every run
// is checked for which files it wrote, which stayed byte for byte as they were, and the log's bytes.
// The program is started with a UTF-16 command line, as a Windows shell starts it.
//
// Usage: name_cases PATH-TO-STRINDLE-EXE [GOOGLETEST-FLAGS]
// The expected log bytes are those of code page 1252 (Wine's under an English or C locale); under
// another ANSI code page the cases say they were skipped.
#include <windows.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every file under a folder, by its name relative to it, with its bytes.
using Files = std::map<std::wstring, std::string>;

std::wstring s_exe;
std::wstring s_base;

std::string Utf8(const std::wstring& ws)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, ws.data(), static_cast<int>(ws.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, ws.data(), static_cast<int>(ws.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// A long name's form that the file system takes whatever its length.
std::wstring Long(const std::wstring& path)
{
    return path.rfind(L"\\\\?\\", 0) == 0 ? path : L"\\\\?\\" + path;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    const HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    return ok && n == bytes.size();
}

std::string ReadBytes(const std::wstring& path)
{
    const HANDLE h =
        CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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

void ListFiles(const std::wstring& folder, const std::wstring& prefix, Files& files)
{
    WIN32_FIND_DATAW fd;
    const HANDLE h = FindFirstFileW(Long(folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder + L"\\" + name, prefix + name + L"\\", files);
        else
            files[prefix + name] = ReadBytes(folder + L"\\" + name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

Files ListFiles(const std::wstring& folder)
{
    Files files;
    ListFiles(folder, L"", files);
    return files;
}

// Removes everything under folder and the folder itself; a link is removed, never followed.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW fd;
    const HANDLE h = FindFirstFileW(Long(folder + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(path);
            else
                DeleteFileW(Long(path).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(Long(folder).c_str());
}

std::string Shown(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s = "\"";
    for (unsigned char c : bytes) {
        if (c == '\r')
            s += "\\r";
        else if (c == '\n')
            s += "\\n";
        else if (c < 0x20 || c >= 0x80)
            s += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        else
            s += static_cast<char>(c);
    }
    return s + "\"";
}

std::string Show(const Files& files)
{
    std::string s;
    for (const auto& [name, bytes] : files)
        s += "  " + Utf8(name) + ": " + (bytes.size() > 120 ? std::to_string(bytes.size()) + " bytes" : Shown(bytes)) +
            "\n";
    return s.empty() ? "  (none)\n" : s;
}

// One argument quoted as the C runtime splits it back.
std::wstring Quoted(const std::wstring& arg)
{
    std::wstring q = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        q.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, L'\\');
    return q + L"\"";
}

// Runs Strindle.exe with args in folder to its end.
void RunProgram(const std::vector<std::wstring>& args, const std::wstring& folder)
{
    std::wstring cmd = Quoted(s_exe);
    for (const std::wstring& a : args)
        cmd += L" " + Quoted(a);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        << "cannot start Strindle.exe: error " << GetLastError();
    CloseHandle(pi.hThread);
    const DWORD wait = WaitForSingleObject(pi.hProcess, 900 * 1000);
    if (wait != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    ASSERT_EQ(wait, WAIT_OBJECT_0) << "the program did not end in time";
}

// The run log of a run from input to output with find "a" and replacement "X", names as the log
// writes them.
std::string Log(const std::string& input, const std::string& output, const std::string& end = "Replace count =2\r\n",
                const std::string& replace = "X", const std::string& find = "a")
{
    return "[LOG]\r\nInputFile=" + input + "\r\nOutputFile=" + output + "\r\nReplaceString=" + replace +
        "\r\nFindString=" + find + "\r\n" + end;
}

const std::string kInput = "a b a";
const std::string kOutput = "X b X";
const std::string kDecoy = "a decoy that stays as it is";

// A folder of its own for each test, removed after it.
class NameFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetACP() != 1252)
            GTEST_SKIP() << "the expected log bytes are code page 1252's; this ANSI code page is " << GetACP();
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = s_base + L"\\" + std::wstring(name.begin(), name.end());
        for (wchar_t& c : m_folder)
            if (c == L'/')
                c = L'-';
        RemoveTree(m_folder);
        ASSERT_TRUE(CreateDirectoryW(m_folder.c_str(), nullptr));
        m_work = m_folder + L"\\work";
        ASSERT_TRUE(CreateDirectoryW(m_work.c_str(), nullptr));
    }
    void TearDown() override
    {
        if (!m_folder.empty())
            RemoveTree(m_folder);
    }
    // Writes each file, relative to the test's folder.
    void Put(const Files& files)
    {
        for (const auto& [name, bytes] : files)
            ASSERT_TRUE(WriteBytes(m_folder + L"\\" + name, bytes)) << "cannot write " << Utf8(name);
    }
    // Runs in the folder "work", then compares every file under the test's folder with expected.
    void RunAndExpect(const std::vector<std::wstring>& args, const Files& expected)
    {
        ASSERT_NO_FATAL_FAILURE(RunProgram(args, m_work));
        const Files after = ListFiles(m_folder);
        EXPECT_EQ(after, expected) << "expected:\n" << Show(expected) << "found:\n" << Show(after);
    }

    std::wstring m_folder;
    std::wstring m_work;
};

// A name, what the log writes for it, the name of the file it leads to (relative to the folder
// "work"), and a file that a look-alike of it must never reach.
struct Name
{
    const char* label;
    std::wstring typed;
    std::string logged;
    std::wstring file;
    std::wstring decoy = L"";   // relative to the test's folder; empty where none
};

void PrintTo(const Name& n, std::ostream* os)
{
    *os << n.label;
}

const Name kNames[] = {
    {"MacronA", L"\u0101.txt", "?.txt", L"\u0101.txt", L"work\\a.txt"},
    {"FullwidthLetters", L"\uff52\uff45\uff50\uff4f\uff52\uff54.txt", "??????.txt",
     L"\uff52\uff45\uff50\uff4f\uff52\uff54.txt", L"work\\report.txt"},
    {"FullwidthBackslash", L"..\uff3cvictim.txt", "..?victim.txt", L"..\uff3cvictim.txt", L"victim.txt"},
    {"FullwidthSlash", L"..\uff0fvictim.txt", "..?victim.txt", L"..\uff0fvictim.txt", L"victim.txt"},
    {"Cyrillic", L"\u0416\u0443\u0440\u043d\u0430\u043b.txt", "??????.txt",
     L"\u0416\u0443\u0440\u043d\u0430\u043b.txt"},
    {"Cjk", L"\u65e5\u672c\u8a9e.txt", "???.txt", L"\u65e5\u672c\u8a9e.txt"},
    {"Emoji", L"\U0001F600.txt", "?.txt", L"\U0001F600.txt"},
    {"HeldByTheCodePage", L"caf\u00e9.txt", "caf\xe9.txt", L"caf\u00e9.txt", L"work\\cafe.txt"},
    {"TrailingDot", L"new.txt.", "new.txt.", L"new.txt"},
    {"TrailingSpace", L"new.txt ", "new.txt ", L"new.txt"},
    {"TrailingDots", L"new4...", "new4...", L"new4"},
};

class Names : public NameFolder, public testing::WithParamInterface<Name>
{};

TEST_P(Names, AsInput)
{
    const Name& n = GetParam();
    Files before = {{L"work\\" + n.file, kInput}};
    if (!n.decoy.empty())
        before[n.decoy] = kDecoy;
    ASSERT_NO_FATAL_FAILURE(Put(before));
    Files expected = before;
    expected[L"work\\out.txt"] = kOutput;
    expected[L"work\\run.log"] = Log(n.logged, "out.txt");
    RunAndExpect({L"-s", L"-i", n.typed, L"-f", L"a", L"-r", L"X", L"-l", L"run.log", L"out.txt"}, expected);
}

TEST_P(Names, AsNewOutput)
{
    const Name& n = GetParam();
    Files before = {{L"work\\in.txt", kInput}};
    if (!n.decoy.empty())
        before[n.decoy] = kDecoy;
    ASSERT_NO_FATAL_FAILURE(Put(before));
    Files expected = before;
    expected[L"work\\" + n.file] = kOutput;
    expected[L"work\\run.log"] = Log("in.txt", n.logged);
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"a", L"-r", L"X", L"-l", L"run.log", n.typed}, expected);
}

TEST_P(Names, AsReplacedOutput)
{
    const Name& n = GetParam();
    Files before = {{L"work\\in.txt", kInput}, {L"work\\" + n.file, "old content"}};
    if (!n.decoy.empty())
        before[n.decoy] = kDecoy;
    ASSERT_NO_FATAL_FAILURE(Put(before));
    Files expected = before;
    expected[L"work\\" + n.file] = kOutput;
    expected[L"work\\run.log"] = Log("in.txt", n.logged);
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"a", L"-r", L"X", L"-l", L"run.log", n.typed}, expected);
}

TEST_P(Names, AsLog)
{
    const Name& n = GetParam();
    Files before = {{L"work\\in.txt", kInput}};
    if (!n.decoy.empty())
        before[n.decoy] = kDecoy;
    ASSERT_NO_FATAL_FAILURE(Put(before));
    Files expected = before;
    expected[L"work\\out.txt"] = kOutput;
    expected[L"work\\" + n.file] = Log("in.txt", "out.txt");
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"a", L"-r", L"X", L"-l", n.typed, L"out.txt"}, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Names, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<Name>& info) { return std::string(info.param.label); });

// A log named as the output by another spelling is refused before anything is created.
TEST_F(NameFolder, LogNamingTheOutputWithATrailingDot)
{
    ASSERT_NO_FATAL_FAILURE(Put({{L"work\\in.txt", kInput}}));
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"a", L"-r", L"X", L"-l", L"OUT.txt.", L"out.txt"},
                 {{L"work\\in.txt", kInput}});
}

// The runtime's UTF-16 arguments are split as ever and no wildcard is expanded: "*" is a find string.
TEST_F(NameFolder, WildcardsStayAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(Put({{L"work\\in.txt", "a*b"}}));
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"*", L"-r", L"X Y", L"-l", L"run.log", L"out.txt"},
                 {{L"work\\in.txt", "a*b"},
                  {L"work\\out.txt", "aX Yb"},
                  {L"work\\run.log", Log("in.txt", "out.txt", "Replace count =1\r\n", "X Y", "*")}});
}

// Paths whose absolute form has a given length in characters, reached relative to the folder
// "work", absolute, or absolute with \\?\. Each folder part stays under Wine's 255 bytes.
struct LongName
{
    const char* label;
    size_t length;
    enum Form {
        relative,
        absolute,
        prefixed
    } form;
};

void PrintTo(const LongName& n, std::ostream* os)
{
    *os << n.label;
}

class LongNames : public NameFolder, public testing::WithParamInterface<LongName>
{
protected:
    // Makes the folders of a file whose absolute name has length characters, and returns that name.
    std::wstring MakePath(size_t length)
    {
        std::wstring path = m_work;
        const std::wstring leaf = L"\\f.txt";
        EXPECT_LT(path.size() + leaf.size() + 2, length) << "the temporary folder's name is too long";
        while (path.size() + leaf.size() < length) {
            const size_t left = length - path.size() - leaf.size();
            // A part of at most 200 characters, never leaving less than 2 for the next one.
            size_t part = left - 1 <= 200 ? left - 1 : (left - 1 - 200 < 2 ? 150 : 200);
            path += L"\\" + std::wstring(part, L'd');
            EXPECT_TRUE(CreateDirectoryW(Long(path).c_str(), nullptr)) << "cannot make a folder " << path.size();
        }
        return path + leaf;
    }
    std::wstring Typed(const std::wstring& full) const
    {
        switch (GetParam().form) {
        case LongName::relative: return full.substr(m_work.size() + 1);
        case LongName::absolute: return full;
        default: return L"\\\\?\\" + full;
        }
    }
    std::wstring Relative(const std::wstring& full) const { return full.substr(m_folder.size() + 1); }
};

TEST_P(LongNames, AsInputOutputAndLog)
{
    const std::wstring full = MakePath(GetParam().length);
    ASSERT_EQ(full.size(), GetParam().length);
    const std::wstring typed = Typed(full);
    const std::string logged(typed.begin(), typed.end());
    const std::wstring file = Relative(full);

    // As output: created, then replaced by a second run.
    ASSERT_NO_FATAL_FAILURE(Put({{L"work\\in.txt", kInput}}));
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"a", L"-r", L"X", L"-l", L"run.log", typed},
                 {{L"work\\in.txt", kInput}, {file, kOutput}, {L"work\\run.log", Log("in.txt", logged)}});
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"a", L"-r", L"Y", L"-l", L"run.log", typed},
                 {{L"work\\in.txt", kInput},
                  {file, "Y b Y"},
                  {L"work\\run.log", Log("in.txt", logged, "Replace count =2\r\n", "Y")}});
    // As input.
    RunAndExpect({L"-s", L"-i", typed, L"-f", L"Y", L"-r", L"Z", L"-l", L"run.log", L"out.txt"},
                 {{L"work\\in.txt", kInput},
                  {file, "Y b Y"},
                  {L"work\\out.txt", "Z b Z"},
                  {L"work\\run.log", Log(logged, "out.txt", "Replace count =2\r\n", "Z", "Y")}});
    // As log, replacing the file there.
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"a", L"-r", L"X", L"-l", typed, L"out.txt"},
                 {{L"work\\in.txt", kInput},
                  {file, Log("in.txt", "out.txt")},
                  {L"work\\out.txt", kOutput},
                  {L"work\\run.log", Log(logged, "out.txt", "Replace count =2\r\n", "Z", "Y")}});
}

const LongName kLongNames[] = {
    {"Relative259", 259, LongName::relative}, {"Absolute259", 259, LongName::absolute},
    {"Prefixed259", 259, LongName::prefixed}, {"Relative260", 260, LongName::relative},
    {"Absolute260", 260, LongName::absolute}, {"Prefixed260", 260, LongName::prefixed},
    {"Relative261", 261, LongName::relative}, {"Absolute261", 261, LongName::absolute},
    {"Prefixed261", 261, LongName::prefixed}, {"Relative400", 400, LongName::relative},
    {"Absolute400", 400, LongName::absolute}, {"Prefixed400", 400, LongName::prefixed},
};

INSTANTIATE_TEST_SUITE_P(Table, LongNames, testing::ValuesIn(kLongNames),
                         [](const testing::TestParamInfo<LongName>& info) { return std::string(info.param.label); });

// A find or replace string that the code page cannot hold exactly refuses the run: nothing but the
// log is touched, and the log says which string it was.
struct Strings
{
    const char* label;
    std::wstring find;
    std::wstring replace;
    std::string log;   // the lines after the header's names
};

void PrintTo(const Strings& s, std::ostream* os)
{
    *os << s.label;
}

const char kStringsInput[] = "a ? - / \xe9 a";

const Strings kStrings[] = {
    {"MacronAAsFind", L"\u0101", L"AA",
     "ReplaceString=AA\r\nFindString=?\r\nERROR=Failed to convert string [FindString]\r\n"},
    {"CjkAsFind", L"\u65e5", L"X",
     "ReplaceString=X\r\nFindString=?\r\nERROR=Failed to convert string [FindString]\r\n"},
    {"FullwidthAAsFind", L"\uff41", L"X",
     "ReplaceString=X\r\nFindString=?\r\nERROR=Failed to convert string [FindString]\r\n"},
    {"MinusSignAsReplacement", L"a", L"\u2212",
     "ReplaceString=?\r\nFindString=a\r\nERROR=Failed to convert string [ReplaceString]\r\n"},
    {"FullwidthHyphenAsReplacement", L"a", L"\uff0d",
     "ReplaceString=?\r\nFindString=a\r\nERROR=Failed to convert string [ReplaceString]\r\n"},
    {"FullwidthSlashAsReplacement", L"a", L"\uff0f",
     "ReplaceString=?\r\nFindString=a\r\nERROR=Failed to convert string [ReplaceString]\r\n"},
    {"EmojiInBoth", L"x\U0001F600", L"\u0416",
     "ReplaceString=?\r\nFindString=x?\r\nERROR=Failed to convert string [ReplaceString]\r\n"},
};

class UnusableStrings : public NameFolder, public testing::WithParamInterface<Strings>
{};

TEST_P(UnusableStrings, RefuseTheRun)
{
    const Strings& s = GetParam();
    ASSERT_NO_FATAL_FAILURE(Put({{L"work\\in.txt", kStringsInput}}));
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", s.find, L"-r", s.replace, L"-l", L"run.log", L"out.txt"},
                 {{L"work\\in.txt", kStringsInput},
                  {L"work\\run.log", "[LOG]\r\nInputFile=in.txt\r\nOutputFile=out.txt\r\n" + s.log}});
}

INSTANTIATE_TEST_SUITE_P(Table, UnusableStrings, testing::ValuesIn(kStrings),
                         [](const testing::TestParamInfo<Strings>& info) { return std::string(info.param.label); });

// A refused string opens neither input nor output: an existing output keeps its content.
TEST_F(NameFolder, RefusedStringLeavesAnExistingOutput)
{
    ASSERT_NO_FATAL_FAILURE(Put({{L"work\\in.txt", kInput}, {L"work\\out.txt", "old"}}));
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"\u0101", L"-r", L"X", L"out.txt"},
                 {{L"work\\in.txt", kInput}, {L"work\\out.txt", "old"}});
}

// A character the code page holds is the code page's byte, as before.
TEST_F(NameFolder, HeldStringsAreTheCodePageBytes)
{
    ASSERT_NO_FATAL_FAILURE(Put({{L"work\\in.txt", kStringsInput}}));
    RunAndExpect({L"-s", L"-i", L"in.txt", L"-f", L"\u00e9", L"-r", L"\u00fc\u20ac", L"-l", L"run.log", L"out.txt"},
                 {{L"work\\in.txt", kStringsInput},
                  {L"work\\out.txt", "a ? - / \xfc\x80 a"},
                  {L"work\\run.log", Log("in.txt", "out.txt", "Replace count =1\r\n", "\xfc\x80", "\xe9")}});
}

}   // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: name_cases PATH-TO-STRINDLE-EXE [GOOGLETEST-FLAGS]\n");
        return 2;
    }
    const std::string exe = argv[1];
    s_exe.assign(exe.begin(), exe.end());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    s_base = std::wstring(temp) + L"strindle-names-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(s_base.c_str(), nullptr);
    const int result = RUN_ALL_TESTS();
    RemoveTree(s_base);
    return result;
}
