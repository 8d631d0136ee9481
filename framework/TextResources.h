// The program's resources as text, for a backend that shows dialogs as text (the POSIX one): the
// program defines these tables from the same texts as its resource script.
#pragma once
#include "afxplatform.h"
#include <vector>

namespace afx {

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

extern const std::vector<TextDialog> g_textDialogs;
extern const std::vector<TextString> g_textStrings;
// The About box's version line, which --version prints.
extern const char* const g_pszVersionLine;

} // namespace afx
