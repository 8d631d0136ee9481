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
// world-writable folder is followed only by its owner or the folder's owner. Returns 0 or an
// errno value (ELOOP after 40 links, EACCES for a planted link, ENOENT for a missing folder);
// on failure nothing is left open.
int WalkName(const char* pszName, Walked& walked);

// The descriptor pszName spells (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N), or -1.
int DescriptorNamed(const char* pszName);

} // namespace posix
