// AfxShowVersion and AfxShowCount on Windows: the version is the About box's, and there is no console.
#include "AppReport.h"

void AfxShowVersion()
{
}

// There is no dry run on Windows.
void AfxShowCount(unsigned long long /*nCount*/)
{
}
