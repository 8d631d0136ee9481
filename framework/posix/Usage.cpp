// The usage on a console: the program's usage text, on standard output when asked for, else on
// standard error as a usage error.
#include "AfxReport.h"
#include "Report.h"
#include "TextResources.h"
#include <cstdio>
#include <cstring>

BOOL AfxShowUsage(BOOL bAsked)
{
    if (bAsked) {
        std::fwrite(posix::g_pszUsageText, 1, std::strlen(posix::g_pszUsageText), stdout);
        std::fflush(stdout);
    } else {
        posix::ReportUsage(posix::g_pszUsageText);
    }
    return TRUE;
}
