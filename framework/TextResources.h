// What a backend without resources (the POSIX one) takes from the program instead: the version
// line, which the program defines from the same text as its resource script's About box.
#pragma once

namespace afx {

// The About box's version line, which --version prints.
extern const char* const g_pszVersionLine;

} // namespace afx
