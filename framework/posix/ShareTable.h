// Windows' share-mode rules, kept among the files this process holds open (POSIX has none).
#pragma once
#include <sys/types.h>

namespace posix {

enum : unsigned { accessRead = 1, accessWrite = 2 };

// TRUE when a new handle on the file (dev, ino) asking for access and allowing share may be opened.
bool ShareAllows(dev_t dev, ino_t ino, unsigned access, unsigned share);
// TRUE when some handle of this process holds the file (dev, ino) open.
bool ShareHeld(dev_t dev, ino_t ino);
// Records that fd holds (dev, ino) with access and share; ShareRelease forgets it.
void ShareAdd(int fd, dev_t dev, ino_t ino, unsigned access, unsigned share);
void ShareRelease(int fd);

} // namespace posix
