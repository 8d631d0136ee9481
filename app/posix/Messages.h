// The texts the POSIX program writes on its console, besides the dialogs': every line on standard
// error and the usage. All of them are in Messages.cpp, the usage in UsageText.h, so that
// rewording one touches one file.
#pragma once
#include "OutputReport.h"
#include <string>

namespace posix {

// What starts every line on standard error.
extern const char* const g_pszMessagePrefix;
// The text of nWhat. A command-line report's text holds %1 for the argument and %2 for the value
// it displaces.
const char* WhatText(AfxWhat nWhat);
// The text of nOutcome; null for afxOutcomeNone.
const char* OutcomeText(AfxOutcome nOutcome);
// What the process says when a signal arrives while the write into the output holds it.
extern const char* const g_pszFinishingWrite;
// An option flag that got no value: %1 is the flag.
extern const char* const g_pszValueMissing;
// pszText with %1 and %2 replaced by psz1 and psz2 (nothing for a null).
std::string FillText(const char* pszText, const char* psz1 = nullptr, const char* psz2 = nullptr);

// A command line that cannot run: what is wrong, in one line (%1 and %2 as each says), then
// g_pszTryHelp.
struct UsageErrorTexts
{
    const char* pszUnknownOption;     // %1 the option as typed
    const char* pszAmbiguousOption;   // %1 the option as typed
    const char* pszTakesNoValue;      // %1 the option
    const char* pszExtraOperand;      // %1 the operand
    const char* pszNoMode;
    const char* pszSilentAndDryRun;
    const char* pszLogInDryRun;
    const char* pszNoInputNoOutput;   // %1 -s
    const char* pszNoInput;           // %1 -s or -n
    const char* pszNoOutput;          // %1 -s
    const char* pszNoFind;            // %1 -s or -n
    const char* pszNoReplace;
    const char* pszStdinTwice;
    const char* pszLogIsDash;
    const char* pszCannotReadValue;   // %1 the option, %2 the file; the system's reason follows
    const char* pszValueTooLong;      // %1 the option, %2 the file
};
extern const UsageErrorTexts g_usageErrors;
extern const char* const g_pszTryHelp;
// A standard stream that took no text: %1 "standard output"; the system's reason follows.
extern const char* const g_pszCannotWriteStream;

// The usage as a console shows it (--help): synopsis, flags, exit statuses; whole lines.
extern const char* const g_pszUsageText;

}   // namespace posix
