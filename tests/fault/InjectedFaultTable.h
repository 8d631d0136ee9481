// One body for both backends' tables of injected faults: each backend brings its injector (which
// call fails, on which file, how) and its rows; every row runs against an output that exists, the
// input itself and a new name. The input and any earlier output stay byte for byte, no temporary
// file is left, no descriptor or handle leaks, and the run log holds what the row says.
#pragma once
#include "FaultText.h"
#include "Folder.h"
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kDone = CReplaceJob::resultDone;
constexpr int kInputOpen = CReplaceJob::resultInputOpen;
constexpr int kInputRead = CReplaceJob::resultInputRead;
constexpr int kOpen = CReplaceJob::resultOutputOpen;
constexpr int kWrite = CReplaceJob::resultOutputWrite;
constexpr int kNotDurable = CReplaceJob::resultNotDurable;

// Where no temporary file can be made, a new output is written directly instead; an existing
// output, the input among them, is never written that way, so such a run ends with result 2 and
// nothing changed.
constexpr int kDirect = CReplaceJob::resultDone;

// What the run log holds afterwards.
enum class Log {
    complete,   // every line, the last naming the outcome
    none,       // the log could not be created
    header,     // the log's writes failed after its first two lines
};

// What a failed run leaves in an existing output: its earlier content, or where writing it through
// failed and its old content could not be put back either, that many bytes of the new content
// over the start of the old (never cut before the write).
constexpr long long kUnchanged = 0;

// How a completed existing output got its content.
enum class Route {
    any,       // not checked
    renamed,   // a new file took its name
    through,   // written into the file itself: the same file as before
};

template <class Fault> struct FaultCase
{
    const char* name;
    std::vector<Fault> faults;
    int result;                          // what CReplaceJob::Run returns for a separate output, existing or new
    bool onlyOverExistingName = false;   // the faulted call happens only when the output name exists
    int inPlaceResult = kSame;           // the result when the output is the input, if different
    Log log = Log::complete;
    long long outputAfterFailure = kUnchanged;
    Route route = Route::any;
    int newNameResult = kSame;   // the result when the output is a new name, if different
    bool backupLeft = false;     // a failed run leaves the old content in NAME.strindle-backup
};

template <class Fault> void PrintTo(const FaultCase<Fault>& c, std::ostream* os)
{
    *os << c.name;
}

template <class Fault> std::string CaseName(const testing::TestParamInfo<FaultCase<Fault>>& i)
{
    return i.param.name;
}

// Runs case c with Injector applying its faults, once for each kind of output.
template <class Injector, class Fault> void ExpectInputAndEarlierOutputKept(const FaultCase<Fault>& c)
{
    for (const char* output : {"out.txt", "in.txt", "new.txt"}) {
        const bool newName = std::string(output) == "new.txt";
        if (newName && c.onlyOverExistingName)
            continue;
        SCOPED_TRACE(std::string("output ") + output);
        fault::CurrentDirectory folder;
        fault::Write("in.txt", Input());
        fault::Write("out.txt", "earlier output");
        const auto before = fault::Snapshot();
        const int handles = fault::OpenDescriptors();
        const std::string idBefore = fault::FileId(output);

        int result;
        std::vector<int> fired;
        {
            Injector injector("in.txt", output, "run.log", c.faults);
            CReplaceJob job;
            result = job.Run({.strInputFile = "in.txt",
                              .strOutputFile = output,
                              .strReplaceString = kReplace.c_str(),
                              .strFindString = kFind.c_str(),
                              .strLogFile = "run.log"});
            fired = injector.Fired();
        }

        const bool inPlace = std::string(output) == "in.txt";
        int wantResult = ExpectedResult(c.result, c.inPlaceResult, inPlace, fired);
        if (newName && c.newNameResult != kSame)
            wantResult = c.newNameResult;
        if (result == CReplaceJob::resultDone && !newName && c.route != Route::any) {
            EXPECT_EQ(fault::FileId(output) == idBefore, c.route == Route::through)
                << (c.route == Route::through ? "a new file took the output's name"
                                              : "the output was written in place");
        }
        EXPECT_EQ(result, wantResult);
        EXPECT_EQ(fault::OpenDescriptors(), handles) << "a descriptor or handle was left open";
        auto want = before;
        if (result == CReplaceJob::resultDone || result == CReplaceJob::resultNotDurable)
            want[output] = Output();
        else if (!newName && c.outputAfterFailure > 0) {
            const size_t written = static_cast<size_t>(c.outputAfterFailure);
            const std::string& old = before.at(output);
            want[output] = Output().substr(0, written) + (old.size() > written ? old.substr(written) : "");
        }
        if (result != CReplaceJob::resultDone && !newName && c.backupLeft)
            want[std::string(output) + ".strindle-backup"] = before.at(output);
        const std::string lastLine = LastLineFor(wantResult, "in.txt", output);
        switch (c.log) {
        case Log::complete: want["run.log"] = RunLog("in.txt", output, kReplace, kFind, lastLine); break;
        case Log::header: want["run.log"] = "[LOG]\r\nInputFile=in.txt\r\n"; break;
        case Log::none: break;
        }
        EXPECT_EQ(fault::Differences(want, fault::Snapshot()), "");
        if (c.log == Log::complete) {
            EXPECT_EQ(LastLine(fault::Read("run.log")), lastLine);
        }
    }
}

}   // namespace
