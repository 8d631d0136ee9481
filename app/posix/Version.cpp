// AfxShowVersion for the POSIX backend: the About box's version line on standard output. Apart
// from the rest of AfxReport, so that only the program, which has the resources, links it.
#include "AppReport.h"
#include "texts.h"
#include <cstdio>

void AfxShowVersion()
{
    std::printf("%s\n", STR_ABOUT_VERSION);
    std::fflush(stdout);
}
