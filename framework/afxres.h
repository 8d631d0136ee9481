// Resource numbers that belong to the framework rather than to a program.
#pragma once

// The standard Help command; F1 in a dialog sends it to the main window.
#define ID_HELP 0xE146

// Message box text shown when the help engine cannot be started.
#define AFX_IDP_FAILED_TO_LAUNCH_HELP 0xF107

// Help topics of dialogs are this base plus the template number.
#define HID_BASE_RESOURCE 0x20000
