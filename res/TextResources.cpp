// The program's dialogs and strings as text, for systems that show dialogs as text: the same
// templates as the resource script's, made from it (cmake/text-resources.cmake).
#include "TextResources.h"
#include "afxuser.h"
#include "resource.h"
#include "texts.h"

namespace afx {

// The resource script's dialog templates and string table, read from it by the build.
const std::vector<TextDialog> g_textDialogs = {
#include "TextDialogs.inc"
};

const std::vector<TextString> g_textStrings = {
#include "TextStrings.inc"
};

const char* const g_pszVersionLine = STR_ABOUT_VERSION;

} // namespace afx
