// TempName: the names of temporary files beside the output.
#pragma once
#include <string>

// 8 bytes from the system's random source in hex: 16 digits. 0, or the system's error code when
// the random source fails.
int RandomHex(std::string& hex);

// A new leaf name (no directory) for a temporary file beside the output: ".strindle-", 8 bytes from the system's
// random source in hex, ".tmp", the same length whatever the bytes. 0, or the system's error code
// when the random source fails.
int PathTempName(std::string& name);
// The same for a backup while it is made, before it is whole: ".strindle-backup-", the random
// bytes in hex, ".tmp".
int BackupTempName(std::string& name);
