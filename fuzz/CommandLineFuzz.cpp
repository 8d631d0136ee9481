// Fuzzes the argument walks: random argument vectors through CWinApp::ParseCommandLine into
// CStrindleCommandLineInfo, against a small model of the pending-option rules; and through the
// native getopt_long reading (posix::ParseOptions), twice, which must agree with itself and leave
// a record that can run or a reason why not. Any difference aborts.
#include "CWinApp.h"
#include "Options.h"
#include "StrindleCommandLineInfo.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the walk must produce: an option flag waits for the next plain parameter; "s" sets the
// switch and drops a waiting option; unknown flags and "RegServer" change nothing; any other plain
// parameter is the output name. Flag names compare whole, ignoring ASCII letter case. An option
// that a flag or the end takes the place of before its value came got none; the first is noted.
// After "--" every argument is a plain parameter.
struct Model
{
    bool silent = false;
    std::string field[5];   // output, input, log, replacement, find
    int pending;
    bool flagsEnded = false;
    std::string missing;

    explicit Model(int pendingAtStart) : pending(pendingAtStart) {}

    void Await(int option)
    {
        if (pending != 0 && missing.empty())
            missing = std::string("-") + "ilrf"[pending - 1];
        pending = option;
    }

    void End() { Await(pending); }

    void Take(const std::string& arg)
    {
        // The harness runs on the POSIX backend, where '/' starts a path, not a flag.
        if (!flagsEnded && arg == "--") {
            flagsEnded = true;
            return;
        }
        if (flagsEnded || arg.empty() || arg[0] != '-') {
            field[pending] = arg;
            pending = 0;
            return;
        }
        std::string name = arg.substr(1);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        const std::string options = "ilrf";
        if (name == "s") {
            silent = true;
            Await(0);
        } else if (name.size() == 1 && options.find(name[0]) != std::string::npos) {
            Await(1 + static_cast<int>(options.find(name[0])));
        }
    }
};

[[noreturn]] void Differs(const char* what, const std::string& got, const std::string& want)
{
    // Standard output: the run closes the harness's standard error, where every unknown flag is reported.
    std::printf("%s differs: got [%s], want [%s]\n", what, got.c_str(), want.c_str());
    std::fflush(stdout);
    std::abort();
}

CWinApp s_app;

// The record as one string, for comparing two readings.
std::string Summary(const CStrindleCommandLineInfo& info)
{
    std::string s;
    for (const CString* f : {&info.m_strOutputFile, &info.m_strInputFile, &info.m_strLogFile, &info.m_strReplaceString,
                             &info.m_strFindString, &info.m_strUsageError})
        s += std::string(f->View()) + '\x01';
    for (const BOOL b : {info.m_bSilent, info.m_bDryRun, info.m_bShowHelp, info.m_bShowVersion})
        s += b ? '1' : '0';
    return s;
}

// What getopt_long's reading promises: a reason, or help, or version, or a run with what it needs.
void CheckOptions(const std::vector<std::string>& args)
{
    std::string readings[2];
    for (std::string& reading : readings) {
        std::vector<std::string> copy = args;   // getopt_long permutes its vector
        std::vector<char*> argv;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        CStrindleCommandLineInfo info;
        posix::ParseOptions(static_cast<int>(copy.size()), argv.data(), info);
        reading = Summary(info);
        if (!info.m_strUsageError.IsEmpty() || info.m_bShowHelp || info.m_bShowVersion)
            continue;
        if ((info.m_bSilent != FALSE) == (info.m_bDryRun != FALSE))
            Differs("a run's mode", reading, "-s or -n");
        if (info.m_strInputFile.IsEmpty() || (info.m_bSilent && info.m_strOutputFile.IsEmpty()))
            Differs("a run's names", reading, "an input, and with -s an output");
    }
    if (readings[0] != readings[1])
        Differs("a second reading", readings[1], readings[0]);
}

// Whether args name a file whose bytes are a value (--find-file, --replace-file, and the
// abbreviations that are theirs alone): such a reading opens it, which a fuzzer must not.
bool NamesValueFile(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a.rfind("--find-", 0) == 0 || a.rfind("--replace-", 0) == 0)
            return true;
    return false;
}

}   // namespace

// Arguments are the input split at zero bytes; the walk's process-wide pending option carries over
// from one input to the next, as it would from one walk to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args{"strindle"};
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (size > 0)
        args.push_back(arg);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Model model(s_nPendingOption);
    for (size_t i = 1; i < args.size(); ++i)
        model.Take(args[i]);
    model.End();

    CWinApp::s_argc = static_cast<int>(args.size());
    CWinApp::s_argv = argv.data();
    CStrindleCommandLineInfo info;
    s_app.ParseCommandLine(info);

    if ((info.m_bSilent != FALSE) != model.silent)
        Differs("the silent switch", info.m_bSilent ? "set" : "clear", model.silent ? "set" : "clear");
    const CString* fields[] = {&info.m_strOutputFile, &info.m_strInputFile, &info.m_strLogFile,
                               &info.m_strReplaceString, &info.m_strFindString};
    const char* names[] = {"the output", "the input", "the log", "the replacement", "the find string"};
    for (int f = 0; f < 5; ++f)
        if (std::string(fields[f]->View()) != model.field[f])
            Differs(names[f], std::string(fields[f]->View()), model.field[f]);
    if (s_nPendingOption != model.pending)
        Differs("the pending option", std::to_string(s_nPendingOption), std::to_string(model.pending));
    if (std::string(info.m_strValueMissing.View()) != model.missing)
        Differs("the flag that got no value", std::string(info.m_strValueMissing.View()), model.missing);
    if (!info.m_strFileName.IsEmpty())
        Differs("the base record's file name", info.m_strFileName.GetString(), "");
    if (!NamesValueFile(args))
        CheckOptions(args);
    return 0;
}
