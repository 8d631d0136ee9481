// An output staged as a clone of its input (its extents shared): the input is read once, through
// the clone; only what the engine changed is written into it; and where the staged file is no
// such clone, every byte is written, since a span skipped there would be a hole of zeros.
#include "Folder.h"
#include "ReplaceJob.h"
#include "SysFaults.h"
#include "../support/NaiveReplace.h"
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

using fault::Call;
using fault::Role;

namespace {

constexpr long long kMiB = 1024 * 1024;
constexpr long long kSpan = 16 * 1024;   // the engine's unit of unchanged spans
constexpr long long kFirst = kMiB - 2;   // the first QUUX, across the edge of the first read

// 5 MiB of lower-case text with three QUUX: across a read's edge, across a span's edge, and
// alone in the middle of a span.
const std::string& Text()
{
    static const std::string s_text = [] {
        std::string s;
        while (s.size() < 5 * kMiB + 11)
            s += "the quick brown fox jumps over the lazy dog\n";
        s.resize(5 * kMiB + 11);
        for (const long long at : {kFirst, 2 * kMiB + kSpan - 1, 4 * kMiB + 12345})
            s.replace(static_cast<size_t>(at), 4, "QUUX");
        return s;
    }();
    return s_text;
}

struct Case
{
    const char* name;
    const char* find;
    const char* replacement;
    // The most bytes written into a clone; kFromFirstChange where the length changes.
    long long mostWritten;
};

constexpr long long kFromFirstChange = -1;

// Each same-length strategy of the engine: a byte, a short string, a longer one.
const Case kCases[] = {
    {"NoMatch", "ZZZZ9", "x", 0},
    {"FindIsReplacement", "fox", "fox", 0},
    {"SameLengthByte", "Q", "q", 3 * 3 * kSpan},
    {"SameLengthShort", "QUU", "quu", 3 * 3 * kSpan},
    {"SameLength", "QUUX", "quux", 3 * 3 * kSpan},
    {"LengthChanges", "QUUX", "q", kFromFirstChange},
};

const char* const kOutputs[] = {"out.txt", "in.txt", "new.txt"};

struct Ran
{
    int result;
    std::string output;
    long long read;      // bytes read from the input and from the temporary file
    long long written;   // bytes written into the temporary file
};

Ran RunWith(const Case& c, const std::string& input, const std::string& output, std::vector<fault::Fault> faults)
{
    Ran ran{};
    {
        fault::Injector injector(input, output, "", std::move(faults));
        CReplaceJob job;
        ran.result = job.Run({.strInputFile = input.c_str(),
                              .strOutputFile = output.c_str(),
                              .strReplaceString = c.replacement,
                              .strFindString = c.find,
                              .strLogFile = ""});
        ran.read = injector.Moved(Call::read, Role::input) + injector.Moved(Call::read, Role::temp) +
            injector.Moved(Call::read, Role::other);
        ran.written = injector.Moved(Call::write, Role::temp);
    }
    ran.output = fault::Read(output);
    return ran;
}

// A clone (faked by the injector as a copy, so that any file system runs it): the input is read
// once, through the clone; unchanged spans are not written, in place and into a separate output.
TEST(SharedClone, InputReadOnceUnchangedSpansNotWritten)
{
    for (const Case& c : kCases)
        for (const char* output : kOutputs) {
            SCOPED_TRACE(std::string(c.name) + ", output " + output);
            fault::CurrentDirectory folder;
            fault::Write("in.txt", Text());
            fault::Write("out.txt", "earlier output");
            const Ran ran = RunWith(c, "in.txt", output, {{.call = Call::clone, .role = Role::temp, .err = 0}});
            const std::string want = NaiveReplace(Text(), c.find, c.replacement);
            EXPECT_EQ(ran.result, CReplaceJob::resultDone);
            EXPECT_TRUE(ran.output == want) << "the output is wrong";
            EXPECT_EQ(ran.read, static_cast<long long>(Text().size())) << "the input was not read exactly once";
            if (c.mostWritten == kFromFirstChange) {
                // From the first change on, nothing lines up with the clone: written from there.
                const long long after = static_cast<long long>(want.size()) - kFirst;
                EXPECT_GE(ran.written, after);
                EXPECT_LE(ran.written, after + kMiB / 2);
            } else {
                EXPECT_LE(ran.written, c.mostWritten) << "unchanged spans were written";
            }
        }
}

// The clone fails: every byte is written (none skipped into a hole of zeros), except in place
// where nothing changes, which leaves the file alone.
TEST(SharedClone, NoSpanSkippedWhereTheCloneFailed)
{
    for (const int err : {EOPNOTSUPP, EXDEV, EINVAL})
        for (const Case& c : kCases)
            for (const char* output : kOutputs) {
                SCOPED_TRACE(std::string(c.name) + ", output " + output + ", errno " + std::to_string(err));
                fault::CurrentDirectory folder;
                fault::Write("in.txt", Text());
                fault::Write("out.txt", "earlier output");
                const Ran ran = RunWith(c, "in.txt", output, {{.call = Call::clone, .role = Role::temp, .err = err}});
                const std::string want = NaiveReplace(Text(), c.find, c.replacement);
                EXPECT_EQ(ran.result, CReplaceJob::resultDone);
                EXPECT_TRUE(ran.output == want) << "the output is wrong";
                const bool untouched = std::string(output) == "in.txt" && want == Text();
                EXPECT_EQ(ran.written, untouched ? 0 : static_cast<long long>(want.size()));
            }
}

// The input changes once the clone is made (held at the clone's first read, another process
// writes an occurrence into the input): the output is the clone's content replaced, every span
// skipped exactly what was searched, never a mix of the two. In place, the clone is made at the
// first change, and read from after it.
TEST(SharedClone, WhatIsSkippedIsWhatWasSearchedWhenTheInputChanges)
{
    for (const Case& c : kCases) {
        if (c.mostWritten == kFromFirstChange)
            continue;   // read from the input itself from the first change on
        for (const char* output : {"out.txt", "in.txt"}) {
            const std::string want = NaiveReplace(Text(), c.find, c.replacement);
            if (std::string(output) == "in.txt" && want == Text())
                continue;   // left alone, as the other process made it
            SCOPED_TRACE(std::string(c.name) + ", output " + output);
            fault::CurrentDirectory folder;
            fault::Write("in.txt", Text());
            const std::string path = folder.Path() + "/in.txt";
            int changed = 0;
            const auto change = [&path, &c, &changed] {
                const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
                const std::string both = std::string(c.find) + " ZZZZ9 QUUX fox";
                EXPECT_EQ(pwrite(fd, both.data(), both.size(), 3 * kMiB + 100), static_cast<ssize_t>(both.size()));
                close(fd);
                ++changed;
            };
            // At the first read of the clone; of the input where the output is another file and
            // the input is read from itself.
            std::vector<fault::Fault> faults = {{.call = Call::clone, .role = Role::temp, .err = 0},
                                                {.call = Call::readAt, .role = Role::temp, .hold = change}};
            if (std::string(output) != "in.txt")
                faults.push_back({.call = Call::read, .role = Role::input, .hold = change});
            const Ran ran = RunWith(c, "in.txt", output, faults);
            EXPECT_GE(changed, 1);
            EXPECT_EQ(ran.result, CReplaceJob::resultDone);
            EXPECT_TRUE(ran.output == want) << "the output mixes two inputs";
        }
    }
}

// In place, the input is read from itself until the first change, and cloned there. Should another
// process write it before then (held at its first read), the clone would not hold what was read: the
// run is refused, said, the file left as that process wrote it and nothing else made.
TEST(SharedClone, InPlaceRefusedWhereTheInputChangedBeforeTheClone)
{
    for (const Case& c : kCases) {
        const std::string want = NaiveReplace(Text(), c.find, c.replacement);
        if (want == Text())
            continue;   // nothing to change: nothing cloned, nothing written
        SCOPED_TRACE(c.name);
        fault::CurrentDirectory folder;
        fault::Write("in.txt", Text());
        std::string theirs = Text();
        theirs.replace(3 * kMiB, 5, "their");
        const auto change = [&theirs] { fault::Write("in.txt", theirs); };
        testing::internal::CaptureStderr();
        const Ran ran = RunWith(c, "in.txt", "in.txt",
                                {{.call = Call::clone, .role = Role::temp, .err = 0},
                                 {.call = Call::read, .role = Role::input, .hold = change}});
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ran.result, CReplaceJob::resultOutputOpen);
        EXPECT_TRUE(fault::Snapshot() == (std::map<std::string, std::string>{{"in.txt", theirs}}))
            << "the file is not as the other process wrote it, or something was left";
        EXPECT_EQ(said,
                  "strindle: cannot write output 'in.txt': it is the input, which another program wrote while "
                  "it was read; nothing written, run again\n");
    }
}

// An input read from where a descriptor stands, past its first byte: the content does not start
// where a clone of the whole input would, so none is used, even where one could be made.
TEST(SharedClone, NoneForAnInputReadFromPastItsStart)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fault::CurrentDirectory folder;
        fault::Write("in.txt", Text());
        const int fd = open("in.txt", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
        const Ran ran = RunWith(c, "/dev/fd/" + std::to_string(fd), "out.txt",
                                {{.call = Call::clone, .role = Role::temp, .err = 0, .times = 0}});
        close(fd);
        const std::string want = NaiveReplace(Text().substr(5), c.find, c.replacement);
        EXPECT_EQ(ran.result, CReplaceJob::resultDone);
        EXPECT_TRUE(ran.output == want) << "the output is wrong";
        EXPECT_EQ(ran.written, static_cast<long long>(want.size()));
    }
}

}   // namespace
