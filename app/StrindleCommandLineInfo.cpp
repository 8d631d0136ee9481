// CStrindleCommandLineInfo: the option state machine.
#include "StrindleCommandLineInfo.h"
#include "Platform.h"

// Sorts the arguments into fields as a small state machine whose state is s_nPendingOption. A flag
// that takes a value sets the state through Await; the next plain parameter is stored through
// FieldFor and clears it. With "-i a b", a becomes the input name and b, with nothing waiting, the
// output name. An option left without a value is only noted in m_strValueMissing, for
// CStrindleApp::Run to act on after the walk.
int s_nPendingOption = pendingNone;

CStrindleCommandLineInfo::CStrindleCommandLineInfo() : m_bSilent(FALSE)
{
}

CString& CStrindleCommandLineInfo::FieldFor(int option)
{
    switch (option) {
    case pendingInput: return m_strInputFile;
    case pendingLog: return m_strLogFile;
    case pendingReplace: return m_strReplaceString;
    case pendingFind: return m_strFindString;
    default: return m_strOutputFile;
    }
}

namespace {

// The name of the flag that makes option wait, less its mark.
const char* FlagOf(int option)
{
    switch (option) {
    case pendingInput: return "i";
    case pendingLog: return "l";
    case pendingReplace: return "r";
    case pendingFind: return "f";
    default: return "";
    }
}

}   // namespace

void CStrindleCommandLineInfo::Await(int option)
{
    // With "-i -l x", the log option finds the input option still waiting, notes "-i" as valueless
    // and then takes x itself.
    if (s_nPendingOption != pendingNone)
        OnValueMissing(FlagOf(s_nPendingOption));
    s_nPendingOption = option;
}

void CStrindleCommandLineInfo::OnArgumentsEnd()
{
    if (s_nPendingOption != pendingNone)
        OnValueMissing(FlagOf(s_nPendingOption));
}

void CStrindleCommandLineInfo::OnUnknownFlag(const char* pszFlag)
{
    CPlatform::Get().ReportArgument(afxUnknownFlag, pszFlag);
}

void CStrindleCommandLineInfo::OnValueMissing(const char* pszName)
{
    if (m_strValueMissing.IsEmpty())
        m_strValueMissing = afxFlagMark + CString(pszName);
}

void CStrindleCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (!bFlag) {
        // Compared before the assignment below overwrites the old name. The last name wins, and
        // repeating the same name is not reported.
        if (s_nPendingOption == pendingNone && !m_strOutputFile.IsEmpty() && !(m_strOutputFile == CString(pszParam)))
            CPlatform::Get().ReportArgument(afxOutputNameReplaced, pszParam, m_strOutputFile);
        FieldFor(s_nPendingOption) = pszParam;
        s_nPendingOption = pendingNone;
        return;
    }
    const CString strFlag(pszParam);
    if (strFlag.CompareNoCase("s") == 0) {
        m_bSilent = TRUE;
        // The switch takes no value, yet it ends the wait of an option before it, as in "-i -s".
        Await(pendingNone);
    } else if (strFlag.CompareNoCase("i") == 0) {
        Await(pendingInput);
    } else if (strFlag.CompareNoCase("l") == 0) {
        Await(pendingLog);
    } else if (strFlag.CompareNoCase("r") == 0) {
        Await(pendingReplace);
    } else if (strFlag.CompareNoCase("f") == 0) {
        Await(pendingFind);
    } else if (strFlag.CompareNoCase("RegServer") == 0) {
        // Accepted and ignored.
    } else {
        // This path does not call Await, so a waiting option goes on waiting for the next plain
        // parameter.
        CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
    }
}
