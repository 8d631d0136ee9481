// windows.h, set up once for every file of the Windows build, without the macros that would
// rename the framework's members.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN   // the core headers only; what else a file needs it includes itself
#endif
#ifndef NOMINMAX
#define NOMINMAX   // min and max stay std::min and std::max
#endif
#include <windows.h>
#include <aclapi.h>   // the output's access-control list
#include "afxplatform.h"

// windows.h maps each of these names to its A or W function. The framework's classes have members
// of the same names (CMenu::AppendMenu, CWinApp::LoadIcon, CString::LoadString,
// CWnd::SendMessage), which the macros would rename in some files and not in others; the framework
// calls the A functions by their own names.
#undef AppendMenu
#undef LoadIcon
#undef LoadString
#undef SendMessage
