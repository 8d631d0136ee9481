// Every text the POSIX program writes on its console besides the dialogs': the lines on standard
// error, worded from the events of OutputReport.h, and the usage that --help prints.
#include "Messages.h"
#include "UsageText.h"

namespace posix {

// Supplies the console's wording as constant strings and lookups, and prints nothing itself.
// WhatText words an event, OutcomeText what follows from it, and FillText puts arguments in place
// of the markers %1 and %2. Some texts are bare phrases, some are patterns to be filled, and a few
// are whole lines ending in a newline, so a text's form must be kept when its wording changes.
const char* const g_pszMessagePrefix = "strindle: ";

// The switch has no default label, so a compiler can warn when a new event has no text here. The
// pointers returned are to string literals, which last as long as the process and are not to be
// freed.
const char* WhatText(AfxWhat nWhat)
{
    switch (nWhat) {
    case afxCannotOpenInput: return "cannot open input";
    case afxCannotReadInput: return "cannot read input";
    case afxCannotOpenOutput: return "cannot open output";
    case afxCannotOverwriteOutput: return "cannot overwrite output";
    case afxCannotCreateOutput: return "cannot create output";
    case afxCannotWriteOutput: return "cannot write output";
    case afxCannotCreateTemp: return "cannot create a temporary file beside";
    case afxCannotCopyAttributes: return "cannot give the new content the attributes of output";
    case afxCannotKeepOwner: return "cannot give a new file the owner and group of output";
    case afxCannotKeepFlags: return "cannot give a new file the inode flags of output";
    case afxCannotNameTemp: return "cannot name the temporary file of output";
    case afxCannotReplaceOutput: return "cannot replace output";
    case afxCannotRestoreOutput: return "cannot put back the old content of output";
    case afxCannotMakeBackup: return "cannot keep a backup of output";
    // In the backup texts from here on, %1 is the output and %2 the file beside it; exchanging
    // them would turn the restore commands round and overwrite the backup.
    case afxBackupKept: return "the old content of output '%1' is kept in '%2' until the write is done";
    // The shell redirection writes into the existing output, which keeps its inode and owner;
    // moving the backup over it would not.
    case afxBackupLeft: return "the old content of output '%1' is kept in '%2'; put it back with: cat '%2' > '%1'";
    case afxBackupFound:
        // The check comes first because the backup holds the older content: copying it over an
        // output that is complete would undo the write.
        return "found '%2', the backup of an unfinished write into output '%1': output unchanged; check the output "
               "first, and only if it is damaged put the old content back with: cat '%2' > '%1'; then remove the "
               "backup";
    // The write was finished here, so the text offers no command to put the old content back, only
    // the removal.
    case afxFinishedBackupFound:
        return "found '%2', the backup of a finished write into output '%1': a finished backup is left; remove it";
    case afxBackupInTheWay:
        return "a file named like a backup is in the way: '%2' is no backup of output '%1'; it is left alone";
    // Worded with less certainty than the case above: the file may still hold content worth
    // keeping, so the user is told to compare before using it.
    case afxEarlierBackupInTheWay:
        return "a file named like a backup is in the way: '%2' is not marked as a backup of output '%1'; it is left "
               "alone; it may be a backup from an earlier version of strindle: compare it with the output before "
               "using it";
    case afxBackupNameTaken:
        return "output '%1' is written into only with a backup, and '%2' is in the way of one: output unchanged";
    case afxBackupNotRemoved:
        return "cannot remove '%2', the backup of output '%1', no longer needed: the output is complete; remove the "
               "backup";
    // The reason is left to the outcome: CReplaceJob reports this event for an input together with
    // afxInputSymlinkRefused and no system error.
    case afxPlantedSymlink: return "not following";
    case afxOthersFile: return "not writing into";
    case afxLogIsInput: return "refusing a log that is the input file";
    case afxLogIsOutput: return "refusing a log that is the output file";
    case afxCannotCreateLog: return "cannot create log";
    case afxCannotWriteLog: return "cannot write log";
    case afxTempNotRemoved:
        return "cannot remove '%2', the temporary file of output '%1', no longer needed: the output is complete; "
               "remove "
               "it";
    case afxCannotSyncDirectory: return "cannot sync the directory of output";
    // The pattern brings the hyphen itself, so the flag must come without one: "x" gives '-x'.
    case afxUnknownFlag: return "ignoring unknown option '-%1'";
    // %1 is the new name and %2 the one it displaces, so b after a reads: the earlier output name
    // 'a' is replaced by 'b'.
    case afxOutputNameReplaced: return "the earlier output name '%2' is replaced by '%1'";
    // These three can name -s outright: CStrindleApp::Run reports them only after the dry run has
    // gone its own way.
    case afxNoInputNoOutput: return "-s needs an input file (-i NAME) and an output file name";
    case afxNoInput: return "-s needs an input file (-i NAME)";
    case afxNoOutput: return "-s needs an output file name";
    }
    // Empty rather than null, since FillText reads its pattern without testing the pointer.
    return "";
}

// Null means that there is nothing to add, so the result must be tested before it is used as text,
// unlike that of WhatText.
const char* OutcomeText(AfxOutcome nOutcome)
{
    switch (nOutcome) {
    case afxOutcomeNone: return nullptr;
    case afxOutputUnchanged: return "output unchanged";
    case afxInputUnchanged: return "input unchanged";
    case afxOutputSymlinkRefused: return "a symlink another user planted in a sticky directory; output unchanged";
    case afxLogSymlinkRefused: return "a symlink another user planted in a sticky directory; going on without a log";
    case afxInputSymlinkRefused: return "a symlink another user planted in a sticky directory; nothing read";
    case afxOthersOutputRefused: return "another user's file in a sticky directory; output unchanged";
    case afxOthersLogRefused: return "another user's file in a sticky directory; going on without a log";
    case afxLogNotRead: return "a FIFO that nothing reads; going on without it";
    case afxInputPastStart: return "it is the input, read from past its start; input unchanged";
    // Capitalised as strerror words EISDIR, unlike the other outcomes.
    case afxOutputIsDirectory: return "Is a directory";
    case afxOutputIsInputDescriptor: return "it is the input, open on a descriptor; input unchanged";
    case afxWritingDirectly: return "writing it directly, cut short should the write fail";
    case afxNoCopyOfInput: return "no copy of the input can be kept aside; input unchanged";
    // Only this way of writing in place has old content to put back after a failure; the outcomes
    // before and after it warn that the file may be left cut short.
    case afxWritingIntoWithCopy: return "writing into it, its old content kept aside until done";
    case afxWritingIntoCutShort: return "writing into it, cut short should the write fail";
    case afxGoingOnWithoutLog: return "going on without it";
    case afxOutputAppeared:
        return "another file took its name during the run and is left as its maker wrote it; the new content is "
               "discarded";
    case afxNotKnownDurable: return "it holds the new content, not known to be on disk";
    case afxWriteElsewhere: return "output unchanged; write the new content to a new file elsewhere";
    case afxNoWriteWithoutBackup:
        return "it is not written into without one; output unchanged; write the new content to a new file elsewhere";
    case afxAppendOnlyDirectory:
        return "its directory is append-only, where nothing written could be removed again; output unchanged";
    case afxInputChangedWhileRead:
        return "it is the input, which another program wrote while it was read; nothing written, run again";
    }
    return nullptr;
}

// A whole line with its prefix and newline, so it can go out in one write call without FillText,
// whose string may allocate, which a signal handler must not do. The prefix repeats
// g_pszMessagePrefix, so the two change together.
const char* const g_pszFinishingWrite = "strindle: signal received; finishing the write into the output first\n";

// Here the flag brings its own mark: "-f" gives "option -f needs a value".
const char* const g_pszValueMissing = "option %1 needs a value";

// Fills the pattern in one pass and does not scan what it inserts, so a file named "%1" appears
// under that name. A marker may occur more than once, and a null argument leaves its place empty.
std::string FillText(const char* pszText, const char* psz1, const char* psz2)
{
    std::string text;
    for (const char* p = pszText; *p; ++p) {
        // A percent sign before anything but 1 or 2 is copied as it stands. At the last character
        // p[1] is the terminating null, so a trailing percent sign is kept too.
        if (p[0] != '%' || (p[1] != '1' && p[1] != '2')) {
            text += *p;
            continue;
        }
        const char* pszArg = p[1] == '1' ? psz1 : psz2;
        text += pszArg ? pszArg : "";
        // Steps onto the digit, and the loop then steps past it; without this, '-%1' filled with x
        // would come out as '-x1'.
        ++p;
    }
    return text;
}

// C++ requires designated initializers in the order the struct declares its members, so a new text
// takes the same place in both. Where both modes share a requirement, %1 stands for the option
// that has it; the replacement text names -s itself, since a count uses no replacement.
const UsageErrorTexts g_usageErrors = {
    .pszUnknownOption = "unknown option '%1'",
    .pszAmbiguousOption = "option '%1' is ambiguous",
    .pszTakesNoValue = "option '%1' takes no value",
    .pszExtraOperand = "extra operand '%1': OUTPUT is the only name without a flag",
    .pszNoMode = "nothing to do: -s replaces, -n (a dry run) only counts",
    .pszSilentAndDryRun = "-s and -n exclude each other",
    .pszLogInDryRun = "-n writes no log: -l cannot go with it",
    .pszNoInputNoOutput = "%1 needs an input file (-i NAME) and an output file name",
    .pszNoInput = "%1 needs an input file (-i NAME)",
    .pszNoOutput = "%1 needs an output file name",
    .pszNoFind = "%1 needs the bytes to find (-f FIND or --find-file FILE)",
    .pszNoReplace = "-s needs the replacement (-r REPLACE or --replace-file FILE); -r '' deletes each match",
    .pszStdinTwice = "standard input ('-') can be read only once",
    .pszLogIsDash = "the log must be a file: -l ./- names one called '-'",
    .pszCannotReadValue = "cannot read %1 '%2'",
    .pszValueTooLong = "%1 '%2' is longer than 256 MiB",
};

// A complete line that carries its own newline and no program prefix.
const char* const g_pszTryHelp = "Try 'strindle --help' for more information.\n";

const char* const g_pszCannotWriteStream = "cannot write %1";

// The wording itself comes from UsageText.h, so the usage is edited there.
const char* const g_pszUsageText = kUsageText;

}   // namespace posix
