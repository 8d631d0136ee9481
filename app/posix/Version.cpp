// AfxShowVersion and AfxShowCount on POSIX: what goes to standard output, in GNU's form.
#include "AppReport.h"
#include "Report.h"
#include "texts.h"
#include <cinttypes>
#include <cstdio>
#include <string>

void AfxShowVersion()
{
    posix::WriteStandardOutput(std::string("strindle " STR_RELEASE_VERSION "\n" STR_ABOUT_COPYRIGHT "\n")
                               + "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                 "This is free software: you are free to change and redistribute it.\n"
                                 "There is NO WARRANTY, to the extent permitted by law.\n");
}

void AfxShowCount(unsigned long long nCount)
{
    char line[32];
    std::snprintf(line, sizeof line, "%llu\n", nCount);
    posix::WriteStandardOutput(line);
}
