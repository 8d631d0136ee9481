// The table of open files and their share modes for the POSIX backend.
#include "ShareTable.h"
#include <algorithm>
#include <vector>

namespace posix {
namespace {

// One entry per ShareAdd call; device and inode identify the file, so two hard links to it count
// as the same file.
struct Holder
{
    int fd;
    dev_t dev;
    ino_t ino;
    unsigned access;
    unsigned share;
};

std::vector<Holder>& Holders()
{
    static std::vector<Holder> s_holders;
    return s_holders;
}

} // namespace

bool ShareAllows(dev_t dev, ino_t ino, unsigned access, unsigned share)
{
    // Both sides must agree: a holder with access 1 and share 1 refuses a newcomer asking access
    // 2, since 2 & ~1 is 2.
    for (const Holder& h : Holders())
        if (h.dev == dev && h.ino == ino && ((access & ~h.share) || (h.access & ~share)))
            return false;
    return true;
}

bool ShareHeld(dev_t dev, ino_t ino)
{
    const auto& v = Holders();
    return std::any_of(v.begin(), v.end(), [&](const Holder& h) { return h.dev == dev && h.ino == ino; });
}

void ShareAdd(int fd, dev_t dev, ino_t ino, unsigned access, unsigned share)
{
    Holders().push_back({fd, dev, ino, access, share});
}

void ShareRelease(int fd)
{
    auto& v = Holders();
    // An fd with no entry changes nothing; an entry left behind would keep restricting its file.
    v.erase(std::remove_if(v.begin(), v.end(), [fd](const Holder& h) { return h.fd == fd; }), v.end());
}

} // namespace posix
