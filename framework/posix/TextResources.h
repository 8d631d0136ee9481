// The program's resources as the POSIX backend shows them: dialog templates and strings as text.
#pragma once
#include "afxplatform.h"
#include <vector>

namespace posix {

enum class ControlKind { DefPushButton, PushButton, LText, Icon };

struct TextControl
{
    ControlKind kind;
    int nID;
    const char* pszText;
};

struct TextDialog
{
    UINT nID;
    const char* pszCaption;
    std::vector<TextControl> controls;   // in template order
};

struct TextString
{
    UINT nID;
    const char* pszText;
};

// Defined by the program, from the same texts as its resource script.
extern const std::vector<TextDialog> g_textDialogs;
extern const std::vector<TextString> g_textStrings;
// The About box's version line, which --version prints.
extern const char* const g_pszVersionLine;
// The usage as a console shows it (--help): synopsis, flags, exit statuses; whole lines.
extern const char* const g_pszUsageText;

} // namespace posix
