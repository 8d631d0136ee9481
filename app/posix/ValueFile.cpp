// Reading FIND or REPLACE from a file: its bytes exactly, zero bytes and a last newline included.
#include "ValueFile.h"
#include "CFile.h"
#include "Messages.h"
#include "Output.h"
#include <cstring>

namespace {

// The longest value file read whole: a find string or replacement held in memory.
constexpr size_t kValueFileMax = 256u << 20;

// Why the file could not be read: the words, the file, the system's reason.
std::string CannotRead(const char* pszFlag, const char* pszName, const char* pszReason)
{
    return posix::FillText(posix::g_usageErrors.pszCannotReadValue, pszFlag, pszName) + ": " + pszReason;
}

}   // namespace

std::string posix::ReadValueFile(const char* pszFlag, const char* pszName, std::string& strBytes)
{
    CFile file;
    CFileException error;
    if (!file.Open(pszName, CFile::modeRead | CFile::shareDenyNone, &error)) {
        if (IsPlantedSymlink(pszName))
            return CannotRead(pszFlag, pszName, OutcomeText(afxInputSymlinkRefused));
        return CannotRead(pszFlag, pszName, std::strerror(static_cast<int>(error.m_lOsError)));
    }
    try {
        char buffer[65536];
        while (const UINT n = file.Read(buffer, sizeof buffer)) {
            if (strBytes.size() + n > kValueFileMax)
                return FillText(g_usageErrors.pszValueTooLong, pszFlag, pszName);
            strBytes.append(buffer, n);
        }
    } catch (const CFileException& e) {
        return CannotRead(pszFlag, pszName, std::strerror(static_cast<int>(e.m_lOsError)));
    }
    return std::string();
}
