// The end-to-end test driver: --strindle=PATH names the program, --wrapper=CMD what runs it,
// --timeout=SECONDS how long one run may take. Listing the cases (--gtest_list_tests) needs no
// program, so a build can list them before it runs them one by one.
#include "Runner.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

// The cases that mount a file system do it in a mount namespace of this process's own, so that
// the kernel takes every mount away when the process ends, however it ends (a failed assertion,
// a crash, a timeout's SIGKILL); their own unmounting is then only tidiness. Without the right to
// make one (not root), those cases cannot mount and are skipped anyway. /var/tmp, where the
// program keeps what an output's directory refuses, is a file system of the process's own too, so
// that no case leaves anything there.
static void KeepMountsPrivate()
{
    if (unshare(CLONE_NEWNS) != 0)
        return;
    // Not shared back: a mount made here must not appear where the process was started.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("e2e_tests: making the mount namespace private");
        std::exit(2);
    }
    if (mount("tmpfs", "/var/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        std::perror("e2e_tests: mounting a /var/tmp of its own (the cases use the machine's)");
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    KeepMountsPrivate();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--strindle=", 11) == 0)
            e2e::TheProgram().path = argv[i] + 11;
        else if (std::strncmp(argv[i], "--wrapper=", 10) == 0)
            e2e::TheProgram().wrapper = argv[i] + 10;
        else if (std::strncmp(argv[i], "--timeout=", 10) == 0)
            e2e::TheProgram().timeoutSeconds = std::atoi(argv[i] + 10);
    }
    if (e2e::TheProgram().path.empty() && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "usage: e2e_tests --strindle=PATH [--wrapper=CMD] [--timeout=SECONDS]\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
