// A sparse input: its holes are not read, and the output keeps them where it can be made sparse.
// The system's answer about where the data lies comes from the injector, so the same rows run
// wherever the file system tells nothing; whether the output really has holes shows in the space
// it takes.
#include "Folder.h"
#include "NaiveReplace.h"
#include "WinFaults.h"
#include "ReplaceJob.h"
#include <gtest/gtest.h>

namespace {

using winfault::Call;
using winfault::Fault;
using winfault::Role;

constexpr long long kBlock = 4096;
constexpr long long kHole = 1 << 20;

// Data, a hole, data, and a hole to the end; the finds sit in the data and at its edges.
std::string Input()
{
    std::string data(kBlock, 'd');
    data.replace(0, 2, "ab");
    data.replace(kBlock / 2, 4, "abab");
    data.replace(kBlock - 2, 2, "ab");
    return data + std::string(kHole, '\0') + data + std::string(kHole, '\0');
}

const std::vector<std::pair<long long, long long>> kData = {{0, kBlock}, {kBlock + kHole, kBlock}};

// The space the file takes on its volume.
long long Allocated(const std::string& path)
{
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    FILE_STANDARD_INFO info = {};
    const BOOL ok = GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info);
    CloseHandle(h);
    return ok ? info.AllocationSize.QuadPart : -1;
}

struct Case
{
    const char* name;
    std::vector<Fault> faults;
    bool holesKept;   // the output takes less room than its length
};

const Case kCases[] = {
    {.name = "HolesAreKept",
     .faults = {{.call = Call::queryRanges, .role = Role::input, .err = 0, .times = 0, .data = kData}},
     .holesKept = true},
    {.name = "HolesCannotBeTold",
     .faults = {{.call = Call::queryRanges, .role = Role::input, .err = ERROR_INVALID_FUNCTION, .times = 0}},
     .holesKept = false},
    {.name = "OutputCannotBeMadeSparse",
     .faults = {{.call = Call::queryRanges, .role = Role::input, .err = 0, .times = 0, .data = kData},
                {.call = Call::setSparse, .role = Role::temp, .err = ERROR_INVALID_FUNCTION, .times = 0}},
     .holesKept = false},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class SparseInput : public testing::TestWithParam<Case>
{};

TEST_P(SparseInput, OutputIsExactAndHolesFollowTheFileSystem)
{
    const Case& c = GetParam();
    const std::string input = Input();
    const std::string want = NaiveReplace(input, "ab", "xyz");
    for (const char* output : {"out.txt", "new.txt", "in.txt"}) {
        SCOPED_TRACE(std::string("output ") + output);
        fault::CurrentDirectory folder;
        fault::Write("in.txt", input);
        fault::Write("out.txt", "earlier output");

        int result;
        std::vector<int> fired;
        {
            winfault::Injector injector("in.txt", output, "run.log", c.faults);
            CReplaceJob job;
            result = job.Run({.strInputFile = "in.txt",
                              .strOutputFile = output,
                              .strReplaceString = "xyz",
                              .strFindString = "ab",
                              .strLogFile = "run.log"});
            fired = injector.Fired();
        }
        EXPECT_EQ(result, CReplaceJob::resultDone);
        EXPECT_GT(fired[0], 0) << "the input's data ranges were not asked for";
        const std::string got = fault::Read(output);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "the output differs from the input with every find replaced";
        const long long allocated = Allocated(output);
        if (c.holesKept)
            EXPECT_LT(allocated, kHole) << "the holes were written as zeros";
        else
            EXPECT_GE(allocated, 2 * kHole) << "holes where the zeros should have been written";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SparseInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}   // namespace
