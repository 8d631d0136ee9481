// AfxShowVersion on Windows: the version is the About box's, and there is no console.
#include "AppReport.h"

void AfxShowVersion()
{
}
