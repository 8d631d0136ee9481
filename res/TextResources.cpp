// The program's texts that a backend without resources needs: the About box's version line.
#include "TextResources.h"
#include "texts.h"

namespace afx {

const char* const g_pszVersionLine = STR_ABOUT_VERSION;

} // namespace afx
