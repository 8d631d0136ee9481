// --version and a dry run's count on POSIX: what goes to standard output, in GNU's form.
#include "Report.h"
#include "texts.h"
#include <cinttypes>
#include <cstdio>
#include <string>

int posix::ShowVersion()
{
    return posix::WriteStandardOutput(std::string("strindle " STR_RELEASE_VERSION "\n" STR_ABOUT_COPYRIGHT "\n") +
                                      "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                      "This is free software: you are free to change and redistribute it.\n"
                                      "There is NO WARRANTY, to the extent permitted by law.\n");
}

int posix::ShowCount(uint64_t nCount)
{
    char line[32];
    std::snprintf(line, sizeof line, "%llu\n", static_cast<unsigned long long>(nCount));
    return posix::WriteStandardOutput(line);
}
