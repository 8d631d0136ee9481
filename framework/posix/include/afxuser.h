// The user-interface constants and calls the program's dialogs use, with the system's values,
// for the POSIX backend, which shows dialogs as text.
#pragma once
#include "afxplatform.h"

#define WM_PAINT            0x000F
#define WM_ICONERASEBKGND   0x0027
#define WM_QUERYDRAGICON    0x0037
#define WM_SETICON          0x0080
#define WM_INITDIALOG       0x0110
#define WM_COMMAND          0x0111
#define WM_SYSCOMMAND       0x0112

#define ICON_SMALL          0
#define ICON_BIG            1
#define SM_CXICON           11
#define SM_CYICON           12
#define MF_STRING           0x0000
#define MF_SEPARATOR        0x0800
#define IDOK                1
#define IDCANCEL            2

#define LOWORD(l)           (static_cast<unsigned>(static_cast<UINT_PTR>(l) & 0xFFFF))
#define HIWORD(l)           (static_cast<unsigned>((static_cast<UINT_PTR>(l) >> 16) & 0xFFFF))

// Sizes of screen elements, in pixels; 0 for those a text rendering does not have.
int GetSystemMetrics(int nIndex);
