// Looking a name up one part at a time through O_PATH directory file descriptors, symlinks walked
// by hand.
#pragma once
#include <string>
#include <sys/stat.h>

namespace posix {

// What a name leads to: the directory that holds its last part, and that part.
struct Walked
{
    int dirFd = -1;                // an O_PATH descriptor of the directory, owned by the caller
    std::string leaf;              // the last part's name in dirFd; empty when the name is a directory itself
    int node = -1;                 // an O_PATH descriptor of what is there (never a symlink), -1 when missing
    struct stat st = {};           // node's status
    std::string path;              // the name with its symlinks followed, for messages
    int descriptor = -1;           // >= 0 when the name spells one of this process's descriptors
                                   // (/dev/stdout, /dev/fd/N, /proc/self/fd/N); nothing else is set then
    bool plantedSymlink = false;   // the walk stopped at a symlink another user planted in a sticky directory
    bool throughProc = false;      // the last part is a symlink in /proc (a process's descriptor),
                                   // followed by the kernel to what it leads to
};

// Looks pszName up as opening it would, from the current directory, following every symlink (the
// last part's too) but checking each against the protected-symlink rule: a symlink in a sticky,
// world-writable directory is followed only by its owner or the directory's owner. A symlink on a
// mount that follows none (nosymfollow) is refused as opening it would refuse it. The whole name
// may be of any length; each part only as long as the file system allows. Returns 0 or an errno
// value (ELOOP after 40 symlinks or on such a mount, EACCES for a planted symlink, ENOENT for a
// missing directory, EBADF for the name of a standard descriptor that came closed); on failure
// nothing is left open.
int WalkName(const char* pszName, Walked& walked);

// The descriptor pszName spells (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N), or -1.
int DescriptorNamed(const char* pszName);

// TRUE when both descriptors are the same file.
bool SameNode(int first, int second);

// The name through /proc by which this process reaches the file its descriptor fd holds.
std::string ProcSelfFd(int fd);

// Start-up records each standard descriptor (0 to 2) that came closed, before it fills it: its
// names (/dev/stdin, /dev/fd/1, ...) then lead nowhere, not to what took its place.
void MarkClosedAtStart(int fd);
bool ClosedAtStart(int fd);

// Opens node, the O_PATH descriptor of leaf in dirFd that a walk found, with oflags: a regular
// file by its name in dirFd, then checked to be node (ESTALE otherwise); anything else
// (a device, a FIFO) through node itself, never through its name again, and never as a
// controlling terminal. Returns a descriptor, or -1 with errno set.
int OpenFound(int dirFd, const char* leaf, int node, int oflags);

}   // namespace posix
