// The usage where the system has a console and no dialogs: the console shows it all.
#include "Usage.h"
#include "AppReport.h"

void ShowUsage(CWinApp& /*app*/, BOOL bAsked)
{
    AfxShowUsage(bAsked);
}
