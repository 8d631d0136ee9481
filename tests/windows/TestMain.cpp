// The entry of the GoogleTest programs of the Windows builds: says which build is running, and
// under which system, before the tests run.
#include <windows.h>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// "Wine 8.0" under Wine, "Windows" elsewhere.
std::string SystemName()
{
    using WineVersion = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const auto version = ntdll
        ? reinterpret_cast<WineVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
        : nullptr;
    return version ? std::string("Wine ") + version() : std::string("Windows");
}

}   // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::printf("%s: the %s Windows build (%d-bit code) under %s\n", argv[0], sizeof(void*) == 8 ? "x86_64" : "i686",
                static_cast<int>(sizeof(void*) * 8), SystemName().c_str());
    std::fflush(stdout);
    return RUN_ALL_TESTS();
}
