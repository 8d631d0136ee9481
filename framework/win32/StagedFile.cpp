// CStagedFile for the Win32 backend: an exclusive temporary file, FlushFileBuffers, MoveFileEx.
#include "CStagedFile.h"
#include "SysCalls.h"
#include <string>

using win32::g_sys;

namespace {

// The folder part of path with its trailing separator ("" for a bare name).
std::string FolderPrefixOf(const std::string& path)
{
    const size_t sep = path.find_last_of("\\/:");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string BaseOf(const std::string& path)
{
    const size_t sep = path.find_last_of("\\/:");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// TRUE when name opens as something other than a disk file (NUL, CON, a pipe): such a target
// is written directly.
bool IsDevice(const char* name)
{
    const HANDLE h = g_sys.CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = g_sys.GetFileType(h);
    g_sys.CloseHandle(h);
    return type != FILE_TYPE_DISK;
}

} // namespace

BOOL CStagedFile::Open(const char* lpszFileName)
{
    Abort();
    const std::string target = lpszFileName;
    const DWORD attrs = g_sys.GetFileAttributesA(lpszFileName);
    m_bTargetExists = attrs != INVALID_FILE_ATTRIBUTES;
    if (m_bTargetExists && (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    m_strTarget = lpszFileName;
    if (IsDevice(lpszFileName)) {
        // Nothing on a device can be lost, so it is written as it is.
        return m_file.Open(lpszFileName, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite |
                                             CFile::shareDenyWrite);
    }
    const std::string stem = FolderPrefixOf(target) + "." + BaseOf(target) + ".strindle-" +
                             std::to_string(::GetCurrentProcessId()) + "-";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = stem + std::to_string(attempt) + ".tmp";
        const HANDLE h = g_sys.CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = g_sys.GetLastError();
            if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
                continue;
            return FALSE;
        }
        g_sys.CloseHandle(h);
        m_strTemp = temp.c_str();
        if (m_file.Open(m_strTemp, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite))
            return TRUE;
        g_sys.DeleteFileA(m_strTemp);
        m_strTemp = CString();
        return FALSE;
    }
    return FALSE;
}

CStagedFile::Error CStagedFile::CommitStaged()
{
    const DWORD attrs = g_sys.GetFileAttributesA(m_strTarget);
    const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
    try {
        if (exists)
            m_file.Flush();   // the new content is on disk before it takes the old name
        m_file.Close();
    } catch (const CFileException&) {
        Abort();
        return errorWrite;
    }
    // A name that another handle holds open without FILE_SHARE_DELETE cannot be replaced: the
    // move fails, and so does a run whose log names its output.
    if ((exists && (attrs & FILE_ATTRIBUTE_DIRECTORY)) ||
        !g_sys.MoveFileExA(m_strTemp, m_strTarget, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Abort();
        return errorOpen;
    }
    m_strTemp = CString();
    return errorNone;
}

void CStagedFile::Abort()
{
    m_file.Abort();
    if (!m_strTemp.IsEmpty()) {
        g_sys.DeleteFileA(m_strTemp);
        m_strTemp = CString();
    }
}
