// Every text the POSIX program writes on its console besides the dialogs': the lines on standard
// error, worded from AfxReport's events, and the usage that --help prints.
#include "Messages.h"

namespace posix {

// Ends in a space, so the message text follows it directly. The same name is spelled out again in
// g_pszFinishingWrite and in the usage text, which do not follow a change made here.
const char* const g_pszMessagePrefix = "strindle: ";

// Gives a phrase without prefix or newline. Some phrases hold the markers %1 and %2, which are
// numbered places for names and not printf conversions, so the text must not be used as a printf
// format. The switch has no default, which lets a compiler warn about an event that has no
// wording.
const char* WhatText(AfxWhat nWhat)
{
    switch (nWhat) {
    case afxCannotOpenInput: return "cannot open input";
    case afxCannotReadInput: return "cannot read input";
    case afxCannotOpenOutput: return "cannot open output";
    case afxCannotOverwriteOutput: return "cannot overwrite output";
    case afxCannotCreateOutput: return "cannot create output";
    case afxCannotWriteOutput: return "cannot write output";
    // Ends in a preposition, so it reads right only with a file name after it; the same holds for
    // "not writing into" below.
    case afxCannotCreateTemp: return "cannot create a temporary file beside";
    case afxCannotCopyAttributes: return "cannot give the new content the attributes of output";
    case afxCannotKeepOwner: return "cannot give a new file the owner and group of output";
    case afxCannotKeepFlags: return "cannot give a new file the inode flags of output";
    case afxCannotNameTemp: return "cannot name the temporary file of output";
    case afxCannotReplaceOutput: return "cannot replace output";
    case afxCannotRestoreOutput: return "cannot put back the old content of output";
    case afxCannotMakeBackup: return "cannot keep a backup of output";
    case afxBackupKept: return "the old content of output '%1' is kept in '%2' until the write is done";
    // Each marker occurs twice, so every occurrence has to be filled in. With output a and backup
    // b the advice reads: cat 'b' > 'a'. The shell's redirection writes into the existing output
    // and so keeps its owner and mode.
    case afxBackupLeft: return "the old content of output '%1' is kept in '%2'; put it back with: cat '%2' > '%1'";
    // Here %2 comes before %1: the markers go by number, not by position. %1 is the output and %2
    // the backup, as in the two texts above.
    case afxBackupFound: return "found '%2', the backup of an unfinished write into output '%1': output unchanged; "
                                "check the output, put it back with cat '%2' > '%1' if needed, then remove it";
    case afxPlantedLink: return "not following";
    case afxOthersFile: return "not writing into";
    case afxLogIsInput: return "refusing a log that is the input file";
    case afxLogIsOutput: return "refusing a log that is the output file";
    case afxCannotCreateLog: return "cannot create log";
    // The dash is part of the text, so %1 is the option without it: x gives '-x'.
    case afxUnknownFlag: return "ignoring unknown option '-%1'";
    // %1 is the new name and %2 the earlier one: after out1 and then out2, the line says that
    // 'out1' is replaced by 'out2'.
    case afxOutputNameReplaced: return "the earlier output name '%2' is replaced by '%1'";
    case afxNoInputNoOutput: return "-s needs an input file (-i NAME) and an output file name";
    case afxNoInput: return "-s needs an input file (-i NAME)";
    case afxNoOutput: return "-s needs an output file name";
    }
    // A value outside the cases gives an empty string, never null, so the result can be used
    // unchecked.
    return "";
}

// Gives the clause that tells what became of the run or the file. Unlike WhatText it can return
// null, for afxOutcomeNone and for a value outside the cases, so test the result before using it
// as a string.
const char* OutcomeText(AfxOutcome nOutcome)
{
    switch (nOutcome) {
    case afxOutcomeNone: return nullptr;
    case afxOutputUnchanged: return "output unchanged";
    case afxInputUnchanged: return "input unchanged";
    // This refusal and the next two share a cause and differ in what follows from it: the output
    // stays, the log is dropped, or nothing is read.
    case afxOutputLinkRefused: return "a link another user planted in a sticky folder; output unchanged";
    case afxLogLinkRefused: return "a link another user planted in a sticky folder; going on without a log";
    case afxInputLinkRefused: return "a link another user planted in a sticky folder; nothing read";
    case afxOthersOutputRefused: return "another user's file in a sticky folder; output unchanged";
    case afxOthersLogRefused: return "another user's file in a sticky folder; going on without a log";
    case afxLogNotRead: return "a FIFO that nothing reads; going on without it";
    case afxInputPastStart: return "it is the input, read from past its start; input unchanged";
    case afxOutputIsFolder: return "it is a folder";
    case afxOutputIsInputDescriptor: return "it is the input, open on a descriptor; input unchanged";
    case afxWritingDirectly: return "writing it directly, cut short should the write fail";
    case afxNoCopyOfInput: return "no copy of the input can be kept aside; input unchanged";
    case afxWritingIntoWithCopy: return "writing into it, its old content kept aside until done";
    case afxWritingIntoCutShort: return "writing into it, cut short should the write fail";
    case afxGoingOnWithoutLog: return "going on without it";
    case afxWriteElsewhere: return "output unchanged; write the new content to a new file elsewhere";
    case afxNoWriteWithoutBackup:
        // "Without one" means a backup, so this clause makes sense only after a text that speaks
        // of one, such as that of afxCannotMakeBackup.
        return "it is not written into without one; output unchanged; write the new content to a new file elsewhere";
    case afxAppendOnlyFolder:
        return "its folder is append-only, where nothing written could be removed again; output unchanged";
    }
    return nullptr;
}

// A whole line, with its own prefix and newline, that can be written as it stands without any
// formatting. Putting g_pszMessagePrefix before it would print the name twice.
const char* const g_pszFinishingWrite = "strindle: signal received; finishing the write into the output first\n";

// Has no dash of its own, unlike the text for an unknown option, so %1 must bring it: -i gives
// "option -i needs a value".
const char* const g_pszValueMissing = "option %1 needs a value";

// As the manual page strindle(1) gives them.
const char* const g_pszUsageText =
    "Usage: strindle -s -i INPUT -f FIND -r REPLACE [-l LOG] [--] OUTPUT\n"
    "       strindle -h | --help | -? | --version\n"
    "\n"
    "Writes OUTPUT as INPUT with every FIND replaced by REPLACE, byte for byte.\n"
    "\n"
    "  -s          do the replacement; without -s nothing is done\n"
    "  -i INPUT    the file to read\n"
    "  -f FIND     the bytes to find; when empty, OUTPUT is a copy of INPUT\n"
    "  -r REPLACE  the bytes that replace them; when empty, every match is deleted\n"
    "  -l LOG      the run log: the parameters, then the count or the error\n"
    "  --          ends the flags: every later argument is a value or OUTPUT,\n"
    "              even one that starts with '-'\n"
    "  OUTPUT      the file to write; it may be INPUT, which is then replaced\n"
    "  -h, --help, -?  print this usage\n"
    "  --version   print the version\n"
    "\n"
    "Flag names ignore letter case. Each of -i, -f, -r and -l takes the next argument\n"
    "that is not a flag; a value that starts with '-' can only follow --, so put\n"
    "it last:  strindle -s -i in.txt -r 0 -f -- -1 out.txt\n"
    "\n"
    "Exit status:\n"
    "  0   The output was written, or the usage or the version was printed.\n"
    "  1   The input cannot be opened.\n"
    "  2   The output cannot be created or replaced.\n"
    "  3   Reading the input failed.\n"
    "  4   Writing the output failed.\n"
    "  64  A usage error: no -s, no input or output, or a flag without its value.\n"
    "      Nothing was done: an earlier log is left as it was.\n"
    "\n"
    "The manual page: man strindle (strindle.1, installed in share/man/man1).\n";

} // namespace posix
