// The modal dialogs running on this thread, innermost last, for the framework's help handler.
#pragma once
#include "CDialog.h"
#include <vector>

namespace win32 {
std::vector<CDialog*>& RunningDialogs();
}   // namespace win32
