// Every text the dialogs show, written once for the resource script and the C++ code alike (the
// version line, made from the project's version, is in version.h).
// The texts stand exactly as the user sees them, blanks and slips included. A double quote is
// written \042, which the resource compiler and the C++ compiler both read the same way.
#pragma once
#include "version.h"   // STR_ABOUT_VERSION, made from the project's version
// One text a line, as written: the resource compiler and the tests read them so.
// clang-format off

#define STR_USAGE_CAPTION   "Strindle"
#define STR_USAGE_TEXT1     "Please use \nStrindle -s  -i [\042input filename\042] - r [\042replace string\042] - o [\042output filename\042] -l [\042log filename\042] -f [\042find string\042]\nto start the application"
#define STR_USAGE_TEXT2     "This application reads file [merge filename] and replaces  string [find string] by string [find string] "
#define STR_USAGE_TEXT3     "and writes the result to file [output filename]."

#define STR_ABOUT_CAPTION   "About Strindle"
#define STR_ABOUT_COPYRIGHT "Copyright (C) 2026 Strindle"

#define STR_OK              "OK"
#define STR_CANCEL          "Cancel"

// String IDS_ABOUTBOX: the system-menu entry; & marks the mnemonic.
#define STR_ABOUTBOX        "&About Strindle..."
// clang-format on
