// The native command line as getopt_long reads it (Options.cpp).
#pragma once
class CStrindleCommandLineInfo;

namespace posix {

// Fills info from argv[1..argc) by getopt_long's rules: short and long flags, a flag's value
// the next argument verbatim, options and OUTPUT in any order unless POSIXLY_CORRECT is set,
// "--" ending the options, "-" standing for standard input or output. --find-file and
// --replace-file are read here. A command line that cannot run leaves its reason, one line, in
// info.m_strUsageError. argv may be permuted, as getopt_long does.
void ParseOptions(int argc, char** argv, CStrindleCommandLineInfo& info);

}   // namespace posix
