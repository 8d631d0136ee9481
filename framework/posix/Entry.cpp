// The process entry of the POSIX backend: runs the single application object; the exit status is
// the run's result.
#include "CWinApp.h"
#include "Report.h"
#include <csignal>

int main(int argc, char** argv)
{
    // A file-size limit or a closed pipe must surface as a failed write, which the program
    // reports and cleans up after, rather than end the process on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    const int nStatus = AfxWinMain(argc, argv);
    return nStatus != 0 ? nStatus : posix::RunExitStatus();
}
