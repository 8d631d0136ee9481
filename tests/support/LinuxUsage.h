// The usage the native build prints: on standard output when asked for, on standard error when a
// command line starts no run. The text itself is the program's own.
#pragma once
#include "UsageText.h"
#include <string>

inline const std::string kLinuxUsage = posix::kUsageText;
