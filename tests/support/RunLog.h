// The run log a silent run must leave: the parameter lines, then the given last line.
#pragma once
#include <string>

inline std::string RunLog(const std::string& in, const std::string& out, const std::string& rep,
                          const std::string& find, const std::string& last)
{
    return "[LOG]\r\nInputFile=" + in + "\r\nOutputFile=" + out + "\r\nReplaceString=" + rep +
           "\r\nFindString=" + find + "\r\n" + last + "\r\n";
}
