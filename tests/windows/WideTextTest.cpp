// The Win32 backend's conversions of names and typed text: WTF-8 both ways, the ANSI code page's
// exact bytes, and the absolute, normalised form a name reaches the file system in.
#include "WideText.h"
#include "Win32.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The two forms must be exact inverses, since each row is checked in both directions.
struct Wtf8Row
{
    const char* label;
    std::wstring wide;
    std::string bytes;
};

TEST(WideText, Wtf8BothWays)
{
    const Wtf8Row rows[] = {
        {"ascii", L"in.txt", "in.txt"},
        {"two bytes", L"\u0101", "\xc4\x81"},
        {"three bytes", L"\uff52", "\xef\xbd\x92"},
        {"surrogate pair", L"\U0001F600", "\xf0\x9f\x98\x80"},
        {"lone high surrogate", std::wstring(1, wchar_t(0xD800)) + L"x", "\xed\xa0\x80x"},
        {"lone low surrogate at the end", L"x" + std::wstring(1, wchar_t(0xDC01)), "x\xed\xb0\x81"},
        {"low before high", std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, "\xed\xb0\x80\xed\xa0\x80"},
    };
    for (const Wtf8Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(win32::Wtf8Of(r.wide), r.bytes);
        EXPECT_EQ(win32::WideOf(r.bytes.c_str()), r.wide);
    }
}

TEST(WideText, BytesThatStartNoSequenceStandForReplacementCharacters)
{
    // The literal is split because \x80b would be read as a single hex escape.
    EXPECT_EQ(win32::WideOf("a\x80"
                            "b"),
              L"a\ufffdb");
    EXPECT_EQ(win32::WideOf("\xc0\xaf"), L"\ufffd\ufffd");   // an overlong '/' is never a separator
    // E2 announces three bytes but only two are there; each stranded byte gives its own U+FFFD.
    EXPECT_EQ(win32::WideOf("\xe2\x82"), L"\ufffd\ufffd");
}

struct AnsiRow
{
    const char* label;
    std::wstring typed;
    std::string bytes;
    // The return value expected of AnsiOf. It alone tells a typed question mark from one put in
    // for a character the code page lacks, as both give the byte "?".
    bool exact;
};

TEST(WideText, AnsiBytesByRoundTrip)
{
    if (::GetACP() != 1252)
        GTEST_SKIP() << "the rows are code page 1252's; this ANSI code page is " << ::GetACP();
    const AnsiRow rows[] = {
        {"ascii", L"old -/", "old -/", true},
        {"held by the code page", L"caf\u00e9 \u20ac", "caf\xe9 \x80", true},
        {"best fit would make it a", L"\u0101", "?", false},
        {"best fit would make it a hyphen", L"\u2212", "?", false},
        {"fullwidth letters", L"\uff52x", "?x", false},
        {"cjk", L"\u65e5", "?", false},
        {"a pair is one character", L"\U0001F600", "?", false},
        {"lone surrogate", std::wstring(1, wchar_t(0xD800)), "?", false},
        {"a question mark is itself", L"?", "?", true},
    };
    for (const AnsiRow& r : rows) {
        SCOPED_TRACE(r.label);
        std::string bytes;
        EXPECT_EQ(win32::AnsiOf(win32::Wtf8Of(r.typed).c_str(), bytes), r.exact);
        // The bytes are checked for inexact rows too: AnsiOf must still fill them in when it
        // returns false.
        EXPECT_EQ(bytes, r.bytes);
    }
}

TEST(WideText, FileSystemNames)
{
    wchar_t cwd[MAX_PATH];
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, cwd);
    ASSERT_GT(n, 0u);
    std::wstring here(cwd, n);
    // A drive's root already ends in a backslash; other folders do not.
    if (here.back() != L'\\')
        here += L'\\';
    EXPECT_EQ(win32::FileSystemName("new.txt."), here + L"new.txt");
    EXPECT_EQ(win32::FileSystemName("new.txt "), here + L"new.txt");
    EXPECT_EQ(win32::FileSystemName("C:/a/./b/../c.txt"), L"C:\\a\\c.txt");
    EXPECT_EQ(win32::FileSystemName("\\\\?\\C:\\a\\..\\b."), L"\\\\?\\C:\\a\\..\\b.");   // as it is
    EXPECT_EQ(win32::FileSystemName("NUL"), L"NUL");                                     // a device as it is
    // 3 + 251 + 6 = 260 characters leave no room for the terminating null within MAX_PATH, so the
    // prefixed form is expected; one character less still fits.
    const std::string folder(251, 'd');   // C:\ and the folder and \x.txt: 260 characters
    EXPECT_EQ(win32::FileSystemName(("C:\\" + folder + "\\x.txt").c_str()),
              L"\\\\?\\C:\\" + std::wstring(251, L'd') + L"\\x.txt");
    EXPECT_EQ(win32::FileSystemName(("\\\\server\\share\\" + folder + "\\x.txt").c_str()),
              L"\\\\?\\UNC\\server\\share\\" + std::wstring(251, L'd') + L"\\x.txt");
    EXPECT_EQ(win32::FileSystemName(("C:\\" + std::string(250, 'd') + "\\x.txt").c_str()),
              L"C:\\" + std::wstring(250, L'd') + L"\\x.txt");   // 259 characters: the plain form
}

}   // namespace
