// The process entry of the POSIX backend: runs the single application object; the exit status is
// what its ExitInstance returns.
#include "CWinApp.h"
#include "PathWalk.h"
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard descriptors that came closed are opened on /dev/null, so that no file the run opens
// takes their place and receives what is meant for them; their names stay closed to the run.
void FillClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        posix::MarkClosedAtStart(fd);
        if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0)
            ::_exit(127);
    }
}

}   // namespace

int main(int argc, char** argv)
{
    FillClosedStandardDescriptors();
    return AfxWinMain(argc, argv);
}
