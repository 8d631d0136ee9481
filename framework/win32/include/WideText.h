// Names and typed text between the forms the Win32 backend meets: the system's UTF-16, the
// program's bytes (WTF-8, in which a lone surrogate, legal in a file name, survives), and the
// ANSI code page's bytes.
#pragma once
#include <string>

namespace win32 {

// The WTF-8 bytes of n UTF-16 units (UTF-8 where they hold no lone surrogate).
std::string Wtf8Of(const wchar_t* pwsz, size_t n);
std::string Wtf8Of(const std::wstring& ws);
// The UTF-16 units that the WTF-8 bytes psz stand for; a byte that starts no sequence stands for
// U+FFFD.
std::wstring WideOf(const char* psz);
// The ANSI code page's bytes for the WTF-8 text psz, each character converted on its own and
// checked by a round trip: TRUE when every one comes back as it was; each other one is a '?'
// (never a look-alike of the best-fit tables).
bool AnsiOf(const char* psz, std::string& strAnsi);
// A name in the device namespace or a reserved device name (CON, NUL, COM1, ...).
bool IsDeviceName(const char* pszName);
// The name the file system gets for the WTF-8 name psz: one that starts with \\?\ as it is; any
// other made absolute and normalised as GetFullPathNameW does (trailing dots and spaces, '/',
// '.' and '..'), a device's as it is; with \\?\ (\\?\UNC\ for \\server\share) added where it is too long for the
// plain form. Empty when the system cannot make it absolute.
std::wstring FileSystemName(const char* psz);

}   // namespace win32
