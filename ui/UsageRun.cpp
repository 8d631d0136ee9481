// The interactive run; the usage dialog itself is still to come, so this shows nothing yet.
#include "UsageRun.h"
#include "CWinApp.h"

void RunUsageDialog(CWinApp& /*app*/)
{
}
