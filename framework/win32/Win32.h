// windows.h for the Win32 backend's own files, without the macros that rename framework members.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include "afxplatform.h"

// windows.h maps LoadString to LoadStringA; CString's member keeps its plain name in every file.
#undef LoadString
