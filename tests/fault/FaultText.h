// The text both backends' fault tables run on, and what the run log's last line must say.
#pragma once
#include "../support/NaiveReplace.h"
#include "../support/RunLog.h"
#include "ReplaceJob.h"
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string kFind = "fox";
const std::string kReplace = "wolf";

// 3 MiB of text: read in several pieces, and written in many.
const std::string& Input()
{
    static const std::string s_in = [] {
        std::string s;
        while (s.size() < 3 * 1024 * 1024 + 7)
            s += "the quick brown fox jumps over the lazy dog\r\n";
        return s;
    }();
    return s_in;
}

const std::string& Output()
{
    static const std::string s_out = NaiveReplace(Input(), kFind, kReplace);
    return s_out;
}

const long long kIn = static_cast<long long>(Input().size());
const long long kOut = static_cast<long long>(Output().size());

// A case's in-place result when it is the same as for a separate output.
constexpr int kSame = -1;

// The result a case must end with for its output (inPlaceResult is kSame or the in-place result),
// checking that every fault was reached, except in place where an earlier refusal may stop the
// run before a later fault.
int ExpectedResult(int result, int inPlaceResult, bool inPlace, const std::vector<int>& fired)
{
    if (inPlace && inPlaceResult != kSame)
        return inPlaceResult;
    for (size_t i = 0; i < fired.size(); ++i)
        EXPECT_GT(fired[i], 0) << "fault " << i << " was never reached";
    return result;
}

// The run log's last line after a run that ended with result.
std::string LastLineFor(int result, const std::string& input, const std::string& output)
{
    switch (result) {
    case CReplaceJob::resultInputOpen: return "ERROR=Failed to open file [" + input + "]";
    case CReplaceJob::resultOutputOpen: return "ERROR=Failed to open file [" + output + "]";
    case CReplaceJob::resultInputRead: return "ERROR=Failed to read file [" + input + "]";
    case CReplaceJob::resultOutputWrite: return "ERROR=Failed to write file [" + output + "]";
    default: {
        uint64_t count = 0;
        NaiveReplace(Input(), kFind, kReplace, &count);
        return "Replace count =" + std::to_string(count);
    }
    }
}

}   // namespace
