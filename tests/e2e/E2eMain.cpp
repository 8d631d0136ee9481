// The end-to-end test driver: --strindle=PATH names the program, --wrapper=CMD what runs it,
// --timeout=SECONDS how long one run may take. Listing the cases (--gtest_list_tests) needs no
// program, so a build can list them before it runs them one by one.
#include "Runner.h"
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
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
