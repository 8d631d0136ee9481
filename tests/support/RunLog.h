// Run logs as the tests expect and read them.
#pragma once
#include <string>

// The run log a silent run must leave: the parameter lines, then the given last line.
inline std::string RunLog(const std::string& in, const std::string& out, const std::string& rep,
                          const std::string& find, const std::string& last)
{
    return "[LOG]\r\nInputFile=" + in + "\r\nOutputFile=" + out + "\r\nReplaceString=" + rep +
        "\r\nFindString=" + find + "\r\n" + last + "\r\n";
}

// The last line of a run log, without its CR LF; says so when the log does not end in one.
inline std::string LastLine(const std::string& log)
{
    if (log.size() < 2 || log.compare(log.size() - 2, 2, "\r\n") != 0)
        return "(no complete last line) " + log;
    const size_t start = log.rfind("\r\n", log.size() - 3);
    const size_t from = start == std::string::npos ? 0 : start + 2;
    return log.substr(from, log.size() - 2 - from);
}
