// The user-interface calls and constants of the Windows backend: the system's own header.
#pragma once
#include <windows.h>

// The framework's classes have members of these names; keep the system's A/W macros off them.
#undef AppendMenu
#undef LoadIcon
#undef LoadString
#undef SendMessage
