// The texts the POSIX program writes on its console, besides the dialogs': every line on standard
// error and the usage. All of them are in Messages.cpp, the usage in UsageText.h, so that
// rewording one touches one file.
#pragma once
#include "AfxReport.h"

namespace posix {

// What starts every line on standard error.
extern const char* const g_pszMessagePrefix;
// The text of nWhat. A command-line report's text holds %1 for the argument and %2 for the value
// it displaces.
const char* WhatText(AfxWhat nWhat);
// The text of nOutcome; null for afxOutcomeNone.
const char* OutcomeText(AfxOutcome nOutcome);
// An option flag that got no value: %1 is the flag.
extern const char* const g_pszValueMissing;
// The usage as a console shows it (--help): synopsis, flags, exit statuses; whole lines.
extern const char* const g_pszUsageText;

} // namespace posix
