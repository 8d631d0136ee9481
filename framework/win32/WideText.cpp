// The Win32 backend's conversions of names and typed text.
#include "WideText.h"
#include "PathName.h"
#include "Win32.h"
#include <cstring>

namespace win32 {
namespace {

void Append(std::string& s, unsigned cp)
{
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendWide(std::wstring& ws, unsigned cp)
{
    if (cp < 0x10000) {
        ws += static_cast<wchar_t>(cp);
    } else {
        cp -= 0x10000;
        ws += static_cast<wchar_t>(0xD800 | (cp >> 10));
        ws += static_cast<wchar_t>(0xDC00 | (cp & 0x3FF));
    }
}

// The code point of the sequence at p, and its length in *pn; U+FFFD and 1 for a byte that starts
// none, a sequence cut short or one longer than it needs to be.
unsigned Decode(const unsigned char* p, size_t* pn)
{
    static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    const unsigned c = p[0];
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    unsigned cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            n = 0;
            break;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (n == 0 || cp < kMin[n] || cp > 0x10FFFF) {
        *pn = 1;
        return 0xFFFD;
    }
    *pn = n;
    return cp;
}

// The ANSI code page's bytes for n UTF-16 units, when they come back from those bytes exactly.
bool AnsiExact(const wchar_t* pwch, int n, std::string& strAnsi)
{
    char buf[16];
    int len = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pwch, n, buf, sizeof buf, nullptr, nullptr);
    if (len == 0 && ::GetLastError() == ERROR_INVALID_FLAGS)   // UTF-8 and a few others take no flags
        len = ::WideCharToMultiByte(CP_ACP, 0, pwch, n, buf, sizeof buf, nullptr, nullptr);
    if (len <= 0)
        return false;
    wchar_t back[8];
    int m = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, buf, len, back, 8);
    if (m == 0 && ::GetLastError() == ERROR_INVALID_FLAGS)
        m = ::MultiByteToWideChar(CP_ACP, 0, buf, len, back, 8);
    if (m != n || std::memcmp(back, pwch, static_cast<size_t>(n) * sizeof(wchar_t)) != 0)
        return false;
    strAnsi.append(buf, static_cast<size_t>(len));
    return true;
}

bool IsHigh(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix)
{
    return s.compare(0, std::wcslen(prefix), prefix) == 0;
}

}   // namespace

// A name in the device namespace or a reserved device name: opened once, for writing, since even a
// look at it may count as a client (a named pipe) or wait (a serial port).
bool IsDeviceName(const char* pszName)
{
    const std::string name = pszName;
    if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("//./", 0) == 0)
        return !(name.size() >= 6 && name[5] == ':');   // "\\.\C:\..." is a file on a drive
    if (name.rfind("\\\\?\\pipe\\", 0) == 0 || name.rfind("\\\\?\\PIPE\\", 0) == 0)
        return true;
    std::string base = PathBaseName(pszName).GetString();
    base = base.substr(0, base.find_first_of(".:"));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static const char* const kReserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* r : kReserved)
        if (base == r)
            return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
        base[3] <= '9';
}

std::string Wtf8Of(const wchar_t* pwsz, size_t n)
{
    std::string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = pwsz[i];
        if (IsHigh(c) && i + 1 < n && IsLow(pwsz[i + 1])) {
            const unsigned high = static_cast<unsigned>(c) - 0xD800, low = static_cast<unsigned>(pwsz[i + 1]) - 0xDC00;
            Append(s, 0x10000 + (high << 10) + low);
            ++i;
        } else {
            Append(s, static_cast<unsigned>(c));   // a lone surrogate too, as its own three bytes
        }
    }
    return s;
}

std::string Wtf8Of(const std::wstring& ws)
{
    return Wtf8Of(ws.data(), ws.size());
}

std::wstring WideOf(const char* psz)
{
    std::wstring ws;
    const auto* p = reinterpret_cast<const unsigned char*>(psz);
    while (*p) {
        size_t n;
        AppendWide(ws, Decode(p, &n));
        p += n;
    }
    return ws;
}

bool AnsiOf(const char* psz, std::string& strAnsi)
{
    const std::wstring ws = WideOf(psz);
    strAnsi.clear();
    bool exact = true;
    for (size_t i = 0; i < ws.size();) {
        if (ws[i] < 0x80) {   // every ANSI code page holds ASCII as it is
            strAnsi += static_cast<char>(ws[i++]);
            continue;
        }
        const int n = IsHigh(ws[i]) && i + 1 < ws.size() && IsLow(ws[i + 1]) ? 2 : 1;
        if (!AnsiExact(ws.data() + i, n, strAnsi)) {
            strAnsi += '?';
            exact = false;
        }
        i += static_cast<size_t>(n);
    }
    return exact;
}

std::wstring FileSystemName(const char* psz)
{
    const std::wstring name = WideOf(psz);
    if (StartsWith(name, L"\\\\?\\") || IsDeviceName(psz))
        return name;
    DWORD size = MAX_PATH;
    std::wstring full;
    for (;;) {
        full.assign(size, L'\0');
        const DWORD n = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
        if (n == 0)
            return std::wstring();
        if (n < size) {
            full.resize(n);
            break;
        }
        size = n;
    }
    if (full.size() < MAX_PATH || StartsWith(full, L"\\\\.\\"))
        return full;
    if (StartsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}   // namespace win32
