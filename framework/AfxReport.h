// AfxReport: what a run tells its user beyond the run log, where the system has a place for it.
// The program names each report by what happened; the system that shows reports words them (on
// POSIX, every text is in posix/Messages.cpp), and a system that shows none ignores them.
#pragma once
#include "CString.h"

// What failed, or what surprised.
enum AfxWhat {
    // The files of the run; each is said with the file's name.
    afxCannotOpenInput,
    afxCannotReadInput,
    afxCannotOpenOutput,
    afxCannotOverwriteOutput,
    afxCannotCreateOutput,
    afxCannotWriteOutput,
    afxCannotCreateTemp,          // no temporary file can be made beside the output
    afxCannotCopyAttributes,      // the new content cannot take the output's attributes
    afxCannotKeepOwner,           // a new file cannot take the output's owner and group
    afxCannotKeepFlags,           // a new file cannot take the output's inode flags
    afxCannotNameTemp,
    afxCannotReplaceOutput,
    afxCannotRestoreOutput,       // the output's old content cannot be put back
    afxCannotMakeBackup,          // the output's old content cannot be kept in a backup
    // The backup of an output written into (AfxReportBackup).
    afxBackupKept,                // where the old content is kept until the write is done
    afxBackupLeft,                // where the old content stays: it could not be put back
    afxBackupFound,               // an earlier run's backup is beside the output: not touched
    afxPlantedSymlink,            // a symlink another user planted in a sticky directory is not followed
    afxOthersFile,                // a file or FIFO another user owns in a sticky directory is not written
    afxLogIsInput,
    afxLogIsOutput,
    afxCannotCreateLog,
    // The command line (AfxReportArgument).
    afxUnknownFlag,               // the flag, without its mark
    afxOutputNameReplaced,        // the new output name, and the earlier one
    // Command lines that cannot start a run (AfxReportUsageError).
    afxNoInputNoOutput,
    afxNoInput,
    afxNoOutput,
};

// What the run does about a failure, said after it.
enum AfxOutcome {
    afxOutcomeNone,
    afxOutputUnchanged,
    afxInputUnchanged,
    afxOutputSymlinkRefused,      // a planted symlink as output: nothing written
    afxLogSymlinkRefused,         // a planted symlink as log: the run goes on without one
    afxInputSymlinkRefused,       // a planted symlink as input: nothing is read
    afxOthersOutputRefused,       // another user's file as output in a sticky directory: nothing written
    afxOthersLogRefused,          // another user's file as log in a sticky directory: no log
    afxLogNotRead,                // a FIFO as log that nothing reads: the run goes on without a log
    afxInputPastStart,            // the output is the input, which is read from past its start
    afxOutputIsDirectory,
    afxOutputIsInputDescriptor,   // the output is the input, open on a descriptor
    afxWritingDirectly,           // the output is written as produced, cut short should that fail
    afxNoCopyOfInput,             // the input cannot be kept aside: left unchanged
    afxWritingIntoWithCopy,       // the output's old content kept aside until the write is done
    afxWritingIntoCutShort,       // the output is written into, cut short should that fail
    afxGoingOnWithoutLog,
    afxWriteElsewhere,            // the output is not written into that way: left unchanged
    afxNoWriteWithoutBackup,      // the output is not written into without a backup: unchanged
    afxAppendOnlyDirectory,       // nothing could be removed from the output's directory: unchanged
};

// Reports one failure or surprise of the run: nWhat, about the file pszFileName as the user named
// it (may be null), with the system's error code nOsError (0 when there is none), and what the
// run does about it.
void AfxReportFailure(AfxWhat nWhat, const char* pszFileName, int nOsError, AfxOutcome nOutcome = afxOutcomeNone);

// Reports nWhat about the backup pszBackup (its full name) of the output pszFileName.
void AfxReportBackup(AfxWhat nWhat, const char* pszFileName, const char* pszBackup);

// Reports a surprise in the command line that the run goes on after: nWhat about the argument
// pszArg, where pszEarlier is the value it displaces (may be null).
void AfxReportArgument(AfxWhat nWhat, const char* pszArg, const char* pszEarlier = nullptr);

// Reports a command line that cannot start a run (a silent run naming no input or no output),
// and makes that the run's result where the exit status carries it.
void AfxReportUsageError(AfxWhat nWhat);

// Reports an option flag that got no value (pszFlag as "-f") where the system's conventions make
// that a usage error: one line, and the usage error becomes the run's result. TRUE when the run
// must not go on; FALSE where the system runs the command line as it stands, the option keeping
// the value it had.
BOOL AfxReportValueMissing(const char* pszFlag);

// Shows the program's usage where the system has a console: on standard output when the user
// asked for it (bAsked), else on standard error as a usage error, which becomes the run's result.
// FALSE where the system has no console, so that the caller shows the usage its own way.
BOOL AfxShowUsage(BOOL bAsked);

// Records the result code of the run (0 done, 1..4 as CReplaceJob's results), for the systems
// whose exit status carries it.
void AfxSetRunResult(int nResult);

// Writes the program's version line, as its About box shows it, where the system has a console.
void AfxShowVersion();

class CFile;
// The progress of reading the input, where the system shows one (on POSIX, a line on a terminal):
// AfxProgressStart once every file of the run is open, before the input's first read;
// AfxProgressRead with the count of each read; AfxProgressEnd when reading is over, which erases
// what shows.
void AfxProgressStart(const CFile& input);
void AfxProgressRead(UINT nBytes);
void AfxProgressEnd();
