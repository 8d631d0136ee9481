// The program's dialogs and strings as text, for systems that show dialogs as text.
#include "TextResources.h"
#include "afxuser.h"
#include "resource.h"
#include "texts.h"

namespace afx {

const std::vector<TextDialog> g_textDialogs = {
    {IDD_ABOUTBOX, STR_ABOUT_CAPTION, {
        {ControlKind::Icon, IDC_STATIC, ""},
        {ControlKind::LText, IDC_STATIC, STR_ABOUT_VERSION},
        {ControlKind::LText, IDC_STATIC, STR_ABOUT_COPYRIGHT},
        {ControlKind::DefPushButton, IDOK, STR_OK},
    }},
    {IDD_STRINDLE_DIALOG, STR_USAGE_CAPTION, {
        {ControlKind::DefPushButton, IDOK, STR_OK},
        {ControlKind::PushButton, IDCANCEL, STR_CANCEL},
        {ControlKind::LText, IDC_STATIC, STR_USAGE_TEXT1},
        {ControlKind::LText, IDC_STATIC, STR_USAGE_TEXT2},
        {ControlKind::LText, IDC_STATIC, STR_USAGE_TEXT3},
    }},
};

const std::vector<TextString> g_textStrings = {
    {IDS_ABOUTBOX, STR_ABOUTBOX},
};

const char* const g_pszVersionLine = STR_ABOUT_VERSION;

} // namespace afx
