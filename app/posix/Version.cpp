// AfxShowVersion on POSIX: the About box's version line on standard output.
#include "AppReport.h"
#include "texts.h"
#include <cstdio>

void AfxShowVersion()
{
    std::printf("%s\n", STR_ABOUT_VERSION);
    std::fflush(stdout);
}
