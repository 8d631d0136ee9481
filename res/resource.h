// Resource numbers of the program: dialog templates, strings, the icon and the system-menu command.
#pragma once
// clang-format off

#define IDD_ABOUTBOX            100
#define IDS_ABOUTBOX            101
#define IDD_STRINDLE_DIALOG     102
#define IDR_MAINFRAME           128

// System-menu command that opens the About box; system commands below 0xF000 are the program's own.
#define IDM_ABOUTBOX            0x0010

// Controls that the code never addresses.
#define IDC_STATIC              (-1)
// clang-format on
