// OutputReport: what a run tells its user beyond the run log, where the system has a place for it.
// The output policy and the program name each report by what happened; the program words them for
// the system it runs on (on POSIX, every text is in app/posix/Messages.cpp), or, where the system
// shows none, ignores them. The output declares the report it makes (COutputReport); the program
// hands its implementation to each output object it makes (COutput, COutputLog).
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
    afxCannotCreateTemp,       // no temporary file can be made beside the output
    afxCannotCopyAttributes,   // the new content cannot take the output's attributes
    afxCannotKeepOwner,        // a new file cannot take the output's owner and group
    afxCannotKeepFlags,        // a new file cannot take the output's inode flags
    afxCannotNameTemp,
    afxCannotReplaceOutput,
    afxCannotRestoreOutput,   // the output's old content cannot be put back
    afxCannotMakeBackup,      // the output's old content cannot be kept in a backup
    // The backup of an output written into (COutputReport::ReportBackup).
    afxBackupKept,              // where the old content is kept until the write is done
    afxBackupLeft,              // where the old content stays: it could not be put back
    afxBackupFound,             // an earlier run's backup is beside the output: not touched
    afxFinishedBackupFound,     // an earlier run's backup of a write that finished: garbage, replaced if need be
    afxBackupInTheWay,          // something else is at the backup's name: left alone
    afxEarlierBackupInTheWay,   // an unmarked file is at the backup's name: perhaps an earlier version's backup
    afxBackupNameTaken,         // the write into the output needs the backup's name, which is in the way
    afxBackupNotRemoved,        // the output is complete, but its backup could not be removed
    afxTempNotRemoved,          // the output is complete, but the named temporary file could not be removed
    afxCannotSyncDirectory,     // the output's directory cannot be synced after it took the new content
    afxPlantedSymlink,          // a symlink another user planted in a sticky directory is not followed
    afxOthersFile,              // a file or FIFO another user owns in a sticky directory is not written
    afxLogIsInput,
    afxLogIsOutput,
    afxCannotCreateLog,
    afxCannotWriteLog,
    // The command line (CPlatform::ReportArgument).
    afxUnknownFlag,          // the flag, without its mark
    afxOutputNameReplaced,   // the new output name, and the earlier one
    // Command lines that cannot start a run (CPlatform::ReportUsageError).
    afxNoInputNoOutput,
    afxNoInput,
    afxNoOutput,
};

// What the run does about a failure, said after it.
enum AfxOutcome {
    afxOutcomeNone,
    afxOutputUnchanged,
    afxInputUnchanged,
    afxOutputSymlinkRefused,   // a planted symlink as output: nothing written
    afxLogSymlinkRefused,      // a planted symlink as log: the run goes on without one
    afxInputSymlinkRefused,    // a planted symlink as input: nothing is read
    afxOthersOutputRefused,    // another user's file as output in a sticky directory: nothing written
    afxOthersLogRefused,       // another user's file as log in a sticky directory: no log
    afxLogNotRead,             // a FIFO as log that nothing reads: the run goes on without a log
    afxInputPastStart,         // the output is the input, which is read from past its start
    afxOutputIsDirectory,
    afxOutputIsInputDescriptor,   // the output is the input, open on a descriptor
    afxWritingDirectly,           // the output is written as produced, cut short should that fail
    afxNoCopyOfInput,             // the input cannot be kept aside: left unchanged
    afxWritingIntoWithCopy,       // the output's old content kept aside until the write is done
    afxWritingIntoCutShort,       // the output is written into, cut short should that fail
    afxGoingOnWithoutLog,
    afxNotKnownDurable,         // the output holds the new content, not known to be on disk
    afxOutputAppeared,          // another file took the new output's name during the run: left alone
    afxWriteElsewhere,          // the output is not written into that way: left unchanged
    afxNoWriteWithoutBackup,    // the output is not written into without a backup: unchanged
    afxAppendOnlyDirectory,     // nothing could be removed from the output's directory: unchanged
    afxInputChangedWhileRead,   // the output is the input, which another program wrote during the run
};

// Where the output's reports go: the program implements it for the system it runs on.
class COutputReport
{
public:
    // Reports one failure or surprise of the run: nWhat, about the file pszFileName as the user
    // named it (may be null), with the system's error code nOsError (0 when there is none), and
    // what the run does about it.
    virtual void ReportFailure(AfxWhat nWhat, const char* pszFileName, int nOsError,
                               AfxOutcome nOutcome = afxOutcomeNone) = 0;
    // Reports nWhat about the backup pszBackup (its full name) of the output pszFileName.
    virtual void ReportBackup(AfxWhat nWhat, const char* pszFileName, const char* pszBackup) = 0;

protected:
    ~COutputReport() = default;
};
