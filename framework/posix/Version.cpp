// AfxShowVersion for the POSIX backend: the About box's version line on standard output.
#include "AfxReport.h"
#include "TextResources.h"
#include <cstdio>

void AfxShowVersion()
{
    std::printf("%s\n", posix::g_pszVersionLine);
    std::fflush(stdout);
}
