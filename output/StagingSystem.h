// The system's part of writing a file safely: the primitives CStagedFile's policy and the run
// log are built from. Each returns 0 or the system's error code (errno on POSIX, a Win32 error
// on Windows).
//
// A name is looked up once, by Resolve, which holds the directory it ends in and the file there
// open; everything after that works through those handles, so that a name swapped for a symlink
// or another file in the meantime is never followed or written.
#pragma once
#include "CFile.h"
#include "StagingState.h"   // the backend's own TempState and BackupState

namespace staging {

enum class Kind {
    missing,      // nothing there yet: the file is created
    regular,      // an existing file, replaced as a whole
    directory,    // never written
    device,       // a device or a pipe, written as it is: nothing there can be lost
    descriptor,   // a descriptor this process already holds (standard output, /dev/fd/N): written
                  // where it stands, appending where it was opened for appending
};

// What a name leads to, held open.
struct Target
{
    Kind kind = Kind::missing;
    CString strPath;                 // the name the content goes to, symlinks followed: for messages
    CString strLeaf;                 // its last part, within dir
    CFile dir;                       // the directory that holds it (not open for a descriptor)
    CFile node;                      // the file itself: a reference after Resolve, open for writing after
                                     // OpenExisting; not open while it is missing
    BOOL bReadable = FALSE;          // node is open for reading too
    BOOL bPlantedSymlink = FALSE;    // Resolve refused a symlink another user planted in a sticky directory
    BOOL bCharacterDevice = FALSE;   // a character device (a terminal, /dev/null), which the log and
                                     // the output may both write
    BOOL bWithoutWaiting = FALSE;    // set before OpenExisting: a FIFO is opened only where
                                     // something reads it already
    BOOL bThroughDangling = FALSE;   // set before Resolve by a caller that creates the file: a
                                     // symlink that leads to no file leads to the name it gives
    BOOL bNoReader = FALSE;          // OpenExisting found a FIFO that nothing reads
    BOOL bOthersFile = FALSE;        // OpenExisting refused a file another user owns in a shared,
                                     // sticky directory
};

// The error code for a name that is a directory where a file is wanted.
extern const int kErrorIsDirectory;
// The error code for a name that is taken where a new file was to get it.
extern const int kErrorExists;

// Looks pszName up the way opening it for writing would, holding what it finds. Fails where that
// open would fail on the name itself: a symlink loop, a chain of symlinks too long, a symlink that the
// protected-symlink rule of sticky, world-writable directories forbids following (whatever the
// machine's own setting), a missing directory.
int Resolve(const char* pszName, Target& target);
// Opens the file Resolve found (regular or device) for writing, and for reading where allowed;
// fails as opening it for writing would (no write permission, a read-only file), or when the
// name no longer leads to the file Resolve found. Where the system has shared, sticky directories,
// it refuses (bOthersFile) what a create-or-truncate open refuses there under the strictest
// usual setting, for every caller: a file or FIFO that neither the caller nor the directory's owner
// owns, in a sticky directory others may write (a file: group or others).
int OpenExisting(Target& target);
// Creates the missing file exclusively in the held directory, as a plain create would (its
// permissions and access-control list from the directory and the process), open for writing.
int CreateMissing(Target& target);

// TRUE when both lead to the same file, or, while missing, to the same name in the same directory.
BOOL IsSameFile(const Target& first, const Target& second);
// TRUE when the target is the file open in file.
BOOL IsSameFile(const Target& target, const CFile& file);

// Fills random from the system's random source, for the names of temporary files.
int RandomBytes(unsigned char (&random)[8]);

// Creates a new, empty file in the target's directory, open for reading and writing, that is gone
// again if the process ends before Keep. It is readable by the owner only where it is to
// replace an existing file, and gets a plain create's permissions where the target is missing.
// strTemp is its name, empty while it has none; state is what the backend needs later of it
// (CopyAttributes).
int CreateTemp(const Target& target, CFile& file, CString& strTemp, TempState& state);
// Creates a new, empty, unnamed file that only the owner may read, open for reading and writing,
// in the system's directory for files that survive a reboot (the one a backup goes to when the
// output's directory refuses it): the content of an existing output whose directory refuses a
// temporary file is staged there. Fails, changing nothing, where that directory or the system
// cannot make one.
int CreateSpareTemp(const Target& target, CFile& file);
// Takes room for nLength bytes of the file from its start without changing its size, where the file
// system can, so that a full disk is known before the first byte is overwritten; 0 where it cannot
// take room that way (nothing is known then), the error where there is no room.
int ReserveSpace(CFile& file, ULONGLONG nLength);
// Write-back started while the file is still being written, so that the disk works while the run
// does: StartWriteBack starts writing nCount bytes from nOffset to disk and returns at once;
// WaitWriteBack returns once they are written back. Neither is a barrier: the final sync stays.
// 0, kNoWriteBack where the file has no such write-back (a pipe, a system without it; stop asking
// for it there), or the error, which is a failed write of the file: the final sync may no longer
// report it.
int StartWriteBack(CFile& file, ULONGLONG nOffset, ULONGLONG nCount);
int WaitWriteBack(CFile& file, ULONGLONG nOffset, ULONGLONG nCount);
extern const int kNoWriteBack;
// Makes the temporary file share every extent of source (a reflink), where both are on one
// file system that can; fails otherwise, changing nothing.
int ShareExtents(CFile& file, const CFile& source);
// Notes what a write to file would change, at a moment from which any later write shows, so that
// IsUnchangedSince can tell that nothing wrote it in between. Fails where the system keeps nothing
// that tells, or where the file is being written just now, with no such moment in sight.
int StampContent(const CFile& file, ContentStamp& stamp);
// TRUE when nothing is known to have written file since StampContent.
BOOL IsUnchangedSince(const CFile& file, const ContentStamp& stamp);
// Readies a file being written for holes: what a seek skips past is then left unallocated where
// the file system can. Fails where it cannot, changing nothing; the zeros are then written.
int AllowHoles(CFile& file);
// Gives the new, still empty temporary file the existing target's inode flags that a user may
// set and a plain write keeps (on Linux: no-dump, no-atime, no-copy-on-write, compression,
// no-compression, no-tail), and takes away any other of those it got from its directory; before its
// first byte, since some apply only to an empty file. The sync flag comes last, by CopySyncFlag.
// Fails where one cannot be set.
int CopyFlags(CFile& file, const Target& target);
// Gives the complete temporary file the existing target's sync flag. Fails where it cannot.
int CopySyncFlag(CFile& file, const Target& target);
// Gives the temporary file what the existing target has besides its content: owner and group,
// permissions (less set-user-id and set-group-id where a plain write would clear them),
// access-control list and other attributes. bOwnerKept is FALSE when the caller may not give it
// the target's owner or group; nothing else is done then, but the target's file may be opened
// again, for reading too where it may be read by now, for the content to be written into it.
int CopyAttributes(CFile& file, const TempState& state, Target& target, BOOL& bOwnerKept);
// Makes the temporary file one that outlives the process: gives it a name if it has none.
int Keep(CFile& file, const Target& target, CString& strTemp);
// Moves the named temporary file, strTemp, over the target's name; to a missing target's name only
// while it is still free (kErrorExists where another file took it meanwhile). Where the system cannot
// replace a file that is open, the target's file is let go for it, and taken back, by its
// identity, should the move fail.
int RenameOver(CFile& file, const CString& strTemp, Target& target);
// TRUE when RenameOver failed with err because the name cannot take another file although the file
// itself may be written (another user's file in a sticky directory, a mount point, a file held
// open by another program).
BOOL IsRefusedRename(int err);
// Closes the temporary file if it is open and removes it.
void Discard(CFile& file, const Target& target, CString& strTemp);
// Makes a completed move durable: 0, or the error where the directory could not be synced (not
// where its file system cannot sync directories at all).
int SyncDirectory(const Target& target);

// Gives an unnamed temporary file the missing target's name itself, so that no other name is
// ever seen; fails, changing nothing, where the file has a name already, the name is taken by
// now or the system cannot.
int LinkNew(CFile& file, const Target& target);
// Removes the name of a temporary file that is kept open: it goes with the process from then on.
// 0, or the error where the name stays.
int Unname(CFile& file, const Target& target, CString& strTemp);
// TRUE where the target's directory is append-only: nothing named in it can be removed or renamed.
BOOL IsAppendOnlyDirectory(const Target& target);

// The backup that the write into an existing output keeps its old content in: a named file that
// outlives the process, whatever ends it, and that nobody else may use: NAME.strindle-backup
// beside the output, or where that directory refuses it, NAME.strindle-backup-XXXXXXXXXXXXXXXX in
// the system's directory for files that survive a reboot. Only one at a time.
//
// What is at the name of the target's backup (strBackup, its full name).
enum class BackupFound {
    none,
    unfinished,   // this program's backup of the target, from a write into it that did not finish
    finished,     // this program's backup of the target, from a write that finished: garbage
    unmarked,     // a regular file that could be one (private, one link, the caller's or the target
                  // owner's) but is not marked as one: perhaps a backup from an earlier version
    inTheWay,     // anything else: a symlink, a FIFO, a directory, a file with other links, another
                  // user's, or one that gives access the target does not
};
BackupFound FindBackup(const Target& target, CString& strBackup);
// Creates the empty backup of the readable, existing target, open for reading and writing, no
// more open and no less than the target as far as the caller can set it; strBackup is its full
// name; state is what the calls below need of it. Until KeepBackup, a signal that ends the
// process removes it.
int CreateBackup(const Target& target, CFile& backup, CString& strBackup, BackupState& state);
// Marks the filled backup as the target's, makes it durable, and only then gives it its name, which
// it takes from nothing there but a finished backup of the same target; its directory is synced.
// From then on it is the old content's only copy.
int KeepBackup(CFile& backup, BackupState& state);
// Marks the backup as that of a write that finished, on disk: from then on it is garbage to a later
// run, should it not be removed.
int FinishBackup(CFile& backup, BackupState& state);
// Closes and removes the backup, and makes that durable; the error where its name stays.
int RemoveBackup(CFile& backup, CString& strBackup, BackupState& state);
// Closes the backup and leaves it where it is: it holds the only copy of the old content.
void LeaveBackup(CFile& backup, BackupState& state);
// While held, a signal that would end the process is said on the console, and takes effect only
// once it is let go; stop signals and faults are never held.
void HoldTermination(BOOL bHold);

}   // namespace staging
