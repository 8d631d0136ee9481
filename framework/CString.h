// CString: a counted string of bytes in the system's ANSI code page. What the command line gave is
// carried as it was typed: on a system whose arguments are not bytes, as WTF-8 (see
// AfxCodePageBytes).
#pragma once
#include "afxplatform.h"
#include <string>
#include <string_view>

class CString
{
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}
    CString(const char* pch, int nLength) : m_str(pch, static_cast<size_t>(nLength)) {}
    CString(std::string_view sv) : m_str(sv) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    const char* GetString() const { return m_str.c_str(); }
    operator const char*() const { return m_str.c_str(); }
    std::string_view View() const { return m_str; }

    CString& operator=(const char* psz)
    {
        m_str = psz ? psz : "";
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        m_str += s.m_str;
        return *this;
    }
    CString& operator+=(const char* psz)
    {
        if (psz)
            m_str += psz;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const CString& a, const char* b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const char* a, const CString& b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }

    // printf-style formatting; replaces the string's contents.
    void Format(const char* pszFormat, ...);
    // Each backend defines CompareNoCase in its String.cpp, and the Windows backend, which has
    // resources, LoadString; the rest is here and in CString.cpp.

    // Compares with psz ignoring letter case, as the system's lstrcmpi does: <0, 0 or >0.
    int CompareNoCase(const char* psz) const;
    // Loads string resource nID; FALSE (and the string empty) when there is none.
    BOOL LoadString(UINT nID);

private:
    std::string m_str;
};

// The system's bytes for strTyped, text as the command line gave it: TRUE when they stand for
// exactly what was typed; otherwise FALSE, and strBytes holds '?' for each character the system
// cannot hold (never a look-alike). strBytes may be strTyped itself. Each backend defines it in
// its TypedText.cpp.
BOOL AfxCodePageBytes(const CString& strTyped, CString& strBytes);
