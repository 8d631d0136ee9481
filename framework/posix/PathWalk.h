// Looking a name up one part at a time through held folder descriptors, links walked by hand.
#pragma once
#include <string>
#include <sys/stat.h>

namespace posix {

// What a name leads to: the folder that holds its last part, and that part.
struct Walked
{
    int folder = -1;        // an O_PATH descriptor of the folder, owned by the caller
    std::string leaf;       // the last part's name in folder; empty when the name is a folder itself
    int node = -1;          // an O_PATH descriptor of what is there (never a link), -1 when missing
    struct stat st = {};    // node's status
    std::string path;       // the name with its links followed, for messages
    int descriptor = -1;    // >= 0 when the name spells one of this process's descriptors
                            // (/dev/stdout, /dev/fd/N, /proc/self/fd/N); nothing else is set then
    bool plantedLink = false;   // the walk stopped at a link another user planted in a sticky folder
};

// Looks pszName up as opening it would, from the current folder, following every link (the last
// part's too) but checking each against the protected-link rule: a link in a sticky,
// world-writable folder is followed only by its owner or the folder's owner. A link on a mount
// that follows none (nosymfollow) is refused as opening it would refuse it. The whole name may
// be of any length; each part only as long as the file system allows. Returns 0 or an errno value
// (ELOOP after 40 links or on such a mount, EACCES for a planted link, ENOENT for a missing
// folder, EBADF for the name of a standard descriptor that came closed); on failure nothing is
// left open.
int WalkName(const char* pszName, Walked& walked);

// The descriptor pszName spells (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N), or -1.
int DescriptorNamed(const char* pszName);

// Start-up records each standard descriptor (0 to 2) that came closed, before it fills it: its
// names (/dev/stdin, /dev/fd/1, ...) then lead nowhere, not to what took its place.
void MarkClosedAtStart(int fd);
bool ClosedAtStart(int fd);

// Opens node, the O_PATH descriptor of leaf in folder that a walk found, with oflags: a regular
// file by its name in the held folder, then checked to be node (ESTALE otherwise); anything else
// (a device, a FIFO) through node itself, never through its name again, and never as a
// controlling terminal. Returns a descriptor, or -1 with errno set.
int OpenFound(int folder, const char* leaf, int node, int oflags);

} // namespace posix
