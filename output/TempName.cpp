// TempName: the names of temporary files beside the output.
#include "TempName.h"
#include "StagingSystem.h"
#include <cstdio>

int RandomHex(std::string& hex)
{
    unsigned char random[8] = {};
    if (const int err = staging::RandomBytes(random))
        return err;
    // Room for 16 digits and the terminator; %02x pads a byte of 5 to 05, so the length never
    // varies.
    char text[20];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3],
                  random[4], random[5], random[6], random[7]);
    hex = text;
    return 0;
}

namespace {

int RandomName(std::string& name, const char* pszKind)
{
    std::string hex;
    // On failure name stays as it was, and the error code reaches the callers of PathTempName and
    // BackupTempName unchanged.
    if (const int err = RandomHex(hex))
        return err;
    name = std::string(".strindle-") + pszKind + hex + ".tmp";
    return 0;
}

}   // namespace

int PathTempName(std::string& name)
{
    return RandomName(name, "");
}

int BackupTempName(std::string& name)
{
    return RandomName(name, "backup-");
}
