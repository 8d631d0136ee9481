// The user-interface calls and constants of the Windows backend: the system's own header.
#pragma once
#include "Win32.h"
