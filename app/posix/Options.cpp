// The native command line: getopt_long's reading of the arguments, and the checks that decide
// whether they can run. Every text is in Messages.cpp; the value files are read in ValueFile.cpp.
#include "Options.h"
#include "Messages.h"
#include "StrindleCommandLineInfo.h"
#include "ValueFile.h"
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

namespace {

// The long options that have no short flag, numbered past every character.
enum LongOnly : int {
    optFindFile = 0x100,
    optReplaceFile,
    optVersion
};

const option kLongOptions[] = {
    {"silent", no_argument, nullptr, 's'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"input", required_argument, nullptr, 'i'},
    {"find", required_argument, nullptr, 'f'},
    {"replace", required_argument, nullptr, 'r'},
    {"log", required_argument, nullptr, 'l'},
    {"find-file", required_argument, nullptr, optFindFile},
    {"replace-file", required_argument, nullptr, optReplaceFile},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, optVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes a missing value ':' rather than '?'. -? asks for the usage too; it is not
// listed, since getopt_long answers '?' for it either way: as an unknown flag, optopt says '?'.
constexpr char kShortOptions[] = ":sni:f:r:l:h";
const char* const kStandardInput = "/dev/stdin";
const char* const kStandardOutput = "/dev/stdout";

// FIND or REPLACE: given at all, and whether as the bytes of a file named by the value.
struct Value
{
    bool bGiven = false;
    bool bFromFile = false;
    std::string strText;        // the bytes, or the file's name
    const char* pszFlag = "";   // the flag that gave it, for messages
};

struct Reading
{
    explicit Reading(CStrindleCommandLineInfo& rInfo) : info(rInfo) {}

    CStrindleCommandLineInfo& info;
    Value find;
    Value replace;
    bool bLog = false;
    bool bOutput = false;
    std::string strError;   // the first reason the command line cannot run
    bool bDone = false;     // help, version or an error: nothing after it is read

    void Fail(const std::string& strText)
    {
        if (strError.empty())
            strError = strText;
        bDone = true;
    }
};

// The option argv[index] spells, as typed up to a '=': "--fnd", "-x".
std::string Spelled(char** argv, int index)
{
    const char* arg = argv[index];
    return std::string(arg, std::strcspn(arg, "="));
}

// The long options that "--name" can stand for: the one named so, else those it begins.
std::vector<const option*> LongMatches(const std::string& strSpelled)
{
    const std::string name = strSpelled.size() > 2 ? strSpelled.substr(2) : std::string();
    std::vector<const option*> matches;
    for (const option* o = kLongOptions; o->name; ++o) {
        if (name == o->name)
            return {o};
        if (std::strncmp(o->name, name.c_str(), name.size()) == 0)
            matches.push_back(o);
    }
    return matches;
}

// An option that getopt_long refused ('?') or that got no value (':'). optopt tells them apart:
// 0 for a long option it does not know or cannot pick; the option's own value for one that got
// none, or got one it takes none of; the character of an unknown short flag, which no option
// has. argv[optind - 1] is the argument refused, but for a short flag refused inside a cluster
// (-xs), which optind has not yet passed.
void Refuse(Reading& r, int c, int argc, char** argv)
{
    const posix::UsageErrorTexts& t = posix::g_usageErrors;
    const int at = (optind > argc ? argc : optind) - 1;
    const bool bLong = at >= 1 && std::strncmp(argv[at], "--", 2) == 0;
    const std::string strLong = bLong ? Spelled(argv, at) : std::string();
    const std::string strShort = std::string("-") + static_cast<char>(optopt);
    if (c == ':') {
        r.Fail(posix::FillText(posix::g_pszValueMissing, (bLong ? strLong : strShort).c_str()));
        return;
    }
    if (optopt == 0) {
        const char* pszText = LongMatches(strLong).size() > 1 ? t.pszAmbiguousOption : t.pszUnknownOption;
        r.Fail(posix::FillText(pszText, strLong.c_str()));
        return;
    }
    const std::vector<const option*> matches = bLong ? LongMatches(strLong) : std::vector<const option*>();
    if (matches.size() == 1 && matches[0]->val == optopt && std::strchr(argv[at], '='))
        r.Fail(posix::FillText(t.pszTakesNoValue, (std::string("--") + matches[0]->name).c_str()));
    else
        r.Fail(posix::FillText(t.pszUnknownOption, strShort.c_str()));
}

void SetValue(Value& value, bool bFromFile, const char* pszFlag)
{
    value = Value{true, bFromFile, optarg, pszFlag};
}

// Takes one option that getopt_long returned.
void TakeOption(Reading& r, int c, int argc, char** argv)
{
    CStrindleCommandLineInfo& info = r.info;
    switch (c) {
    case 's': info.m_bSilent = TRUE; break;
    case 'n': info.m_bDryRun = TRUE; break;
    case 'i': info.m_strInputFile = optarg; break;
    case 'l':
        info.m_strLogFile = optarg;
        r.bLog = true;
        break;
    case 'f': SetValue(r.find, false, "-f"); break;
    case 'r': SetValue(r.replace, false, "-r"); break;
    case optFindFile: SetValue(r.find, true, "--find-file"); break;
    case optReplaceFile: SetValue(r.replace, true, "--replace-file"); break;
    case 'h':
        info.m_bShowHelp = TRUE;
        r.bDone = true;
        break;
    case '?':
        if (optopt == '?') {   // -? itself
            info.m_bShowHelp = TRUE;
            r.bDone = true;
            break;
        }
        [[fallthrough]];
    case ':': Refuse(r, c, argc, argv); break;
    case optVersion:
        info.m_bShowVersion = TRUE;
        r.bDone = true;
        break;
    }
}

// Takes the arguments that are no option: the first is OUTPUT, a second is an error.
void TakeOperands(Reading& r, int argc, char** argv)
{
    for (int i = optind; i < argc && !r.bDone; ++i) {
        if (r.bOutput) {
            r.Fail(posix::FillText(posix::g_usageErrors.pszExtraOperand, argv[i]));
            break;
        }
        r.info.m_strOutputFile = argv[i];
        r.bOutput = true;
    }
}

// Whether the run has what it needs; the first thing missing is the reason.
void CheckComplete(Reading& r)
{
    const posix::UsageErrorTexts& t = posix::g_usageErrors;
    const CStrindleCommandLineInfo& info = r.info;
    const char* pszMode = info.m_bDryRun ? "-n" : "-s";
    const bool bNoInput = info.m_strInputFile.IsEmpty();
    const bool bNoOutput = info.m_strOutputFile.IsEmpty() && !info.m_bDryRun;
    if (!info.m_bSilent && !info.m_bDryRun)
        r.Fail(t.pszNoMode);
    else if (info.m_bSilent && info.m_bDryRun)
        r.Fail(t.pszSilentAndDryRun);
    else if (info.m_bDryRun && r.bLog)
        r.Fail(t.pszLogInDryRun);
    else if (bNoInput || bNoOutput)
        r.Fail(posix::FillText(bNoInput && bNoOutput ? t.pszNoInputNoOutput
                                   : bNoInput        ? t.pszNoInput
                                                     : t.pszNoOutput,
                               pszMode));
    else if (!r.find.bGiven)
        r.Fail(posix::FillText(t.pszNoFind, pszMode));
    else if (!r.replace.bGiven && !info.m_bDryRun)
        r.Fail(t.pszNoReplace);
    else if (info.m_strLogFile == CString("-"))
        r.Fail(t.pszLogIsDash);
}

// "-" as the input, a value file or OUTPUT is a standard stream; standard input is read once.
void TakeStandardStreams(Reading& r)
{
    CStrindleCommandLineInfo& info = r.info;
    int nReadsStdin = 0;
    if (info.m_strInputFile == CString("-")) {
        info.m_strInputFile = kStandardInput;
        ++nReadsStdin;
    }
    for (Value* v : {&r.find, &r.replace}) {
        if (v->bFromFile && v->strText == "-") {
            v->strText = kStandardInput;
            ++nReadsStdin;
        }
    }
    if (info.m_strOutputFile == CString("-"))
        info.m_strOutputFile = kStandardOutput;
    if (nReadsStdin > 1)
        r.Fail(posix::g_usageErrors.pszStdinTwice);
}

// Puts FIND and REPLACE into the record, reading the files that hold them.
void TakeValues(Reading& r)
{
    const std::pair<Value*, CString*> values[] = {{&r.find, &r.info.m_strFindString},
                                                  {&r.replace, &r.info.m_strReplaceString}};
    for (const auto& [pValue, pField] : values) {
        if (!pValue->bGiven || r.bDone)
            continue;
        std::string strBytes = pValue->strText;
        if (pValue->bFromFile) {
            strBytes.clear();
            const std::string strError = posix::ReadValueFile(pValue->pszFlag, pValue->strText.c_str(), strBytes);
            if (!strError.empty())
                r.Fail(strError);
        }
        *pField = CString(std::string_view(strBytes));
    }
}

}   // namespace

void posix::ParseOptions(int argc, char** argv, CStrindleCommandLineInfo& info)
{
    // getopt_long keeps its place in process globals (optind, and where it is inside a cluster
    // of short flags). optind = 0 starts it afresh, and makes it read POSIXLY_CORRECT again, so
    // that every parse in one process, a test's or the fuzzer's, reads its own arguments from the
    // first. opterr = 0: the program words its own messages.
    optind = 0;
    opterr = 0;
    Reading r(info);
    while (!r.bDone) {
        const int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
        if (c == -1)
            break;
        TakeOption(r, c, argc, argv);
    }
    TakeOperands(r, argc, argv);
    if (!r.bDone)
        CheckComplete(r);
    if (!r.bDone)
        TakeStandardStreams(r);
    TakeValues(r);
    info.m_strUsageError = r.strError.c_str();
}
