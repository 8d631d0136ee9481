// The usage as a console shows it (--help), as the manual page strindle(1) gives it: synopsis,
// flags, exit statuses, in whole lines. Its one home, which Messages.cpp and the tests both read.
#pragma once

namespace posix {

// Holds the whole help text as one array, built at compile time from adjacent literals that the
// compiler joins with nothing between them, so each line must carry its own \n or it runs into the
// next. Being inline, it can be included by several sources and still be one object. Each line
// stays under 80 columns, so a standard terminal does not wrap it. The statuses are plain prose
// that no compiler check ties to the code: 64 and 74 repeat kUsageError and kOutputError in
// Report.cpp, so change them together. For example, --help into a full disk ends with 74.
inline constexpr char kUsageText[] =
    "Usage: strindle -s -i INPUT -f FIND -r REPLACE [-l LOG] OUTPUT\n"
    "       strindle -n -i INPUT -f FIND\n"
    "       strindle --help | --version\n"
    "\n"
    "Writes OUTPUT as INPUT with every FIND replaced by REPLACE, byte for byte.\n"
    "\n"
    "  -s, --silent           do the replacement\n"
    "  -n, --dry-run          count the matches instead: print the count, touch no\n"
    "                         file; OUTPUT may be left out, and -l is refused\n"
    "  -i, --input=INPUT      the file to read; '-' is standard input\n"
    "  -f, --find=FIND        the bytes to find; when empty, OUTPUT is a copy\n"
    "  -r, --replace=REPLACE  the bytes that replace them; -r '' deletes each match\n"
    "      --find-file=FILE   FIND is the bytes of FILE, exactly, zero bytes too\n"
    "      --replace-file=FILE  REPLACE is the bytes of FILE, exactly\n"
    "  -l, --log=LOG          the run log: the parameters, then the count or the\n"
    "                         error, in lines that end in CR LF\n"
    "  -h, -?, --help         print this usage\n"
    "      --version          print the version\n"
    "  --                     ends the options: every later argument is OUTPUT\n"
    "  OUTPUT                 the file to write; it may be INPUT, which is then\n"
    "                         replaced; '-' is standard output\n"
    "\n"
    "-f (or --find-file) is required, and with -s so is -r (or --replace-file):\n"
    "earlier versions ran without them, a missing -r deleting every match.\n"
    "A flag's value is the next argument, whatever it starts with:  -f -1 -r -2.\n"
    "Options and OUTPUT may come in any order; where POSIXLY_CORRECT is set, the\n"
    "options end at OUTPUT. A long name may be shortened while it stays\n"
    "unambiguous (--rep is not). Flags are case-sensitive.\n"
    "\n"
    "Exit status:\n"
    "  0   The output was written (with -n, the count printed), or the usage or\n"
    "      the version was printed.\n"
    "  1   The input cannot be opened.\n"
    "  2   The output cannot be created or replaced.\n"
    "  3   Reading the input failed.\n"
    "  4   Writing the output failed.\n"
    "  5   The output was written, but is not known to be on disk: its\n"
    "      directory could not be synced. Do not apply the change again.\n"
    "  64  A usage error, which the line before the pointer to --help names, or a\n"
    "      --find-file or --replace-file that cannot be read. Nothing was done: an\n"
    "      earlier log is left as it was.\n"
    "  74  The usage, the version or the count could not be written to standard\n"
    "      output.\n"
    "\n"
    "The manual page: man strindle (strindle.1, installed in share/man/man1).\n";

} // namespace posix
