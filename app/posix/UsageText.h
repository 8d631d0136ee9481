// The usage as a console shows it (--help), as the manual page strindle(1) gives it: synopsis,
// flags, exit statuses, in whole lines. Its one home, which Messages.cpp and the tests both read.
#pragma once

namespace posix {

inline constexpr char kUsageText[] =
    "Usage: strindle -s -i INPUT -f FIND -r REPLACE [-l LOG] [--] OUTPUT\n"
    "       strindle -h | --help | -? | --version\n"
    "\n"
    "Writes OUTPUT as INPUT with every FIND replaced by REPLACE, byte for byte.\n"
    "\n"
    "  -s          do the replacement; without -s nothing is done\n"
    "  -i INPUT    the file to read\n"
    "  -f FIND     the bytes to find; when empty, OUTPUT is a copy of INPUT\n"
    "  -r REPLACE  the bytes that replace them; when empty, every match is deleted\n"
    "  -l LOG      the run log: the parameters, then the count or the error\n"
    "  --          ends the flags: every later argument is a value or OUTPUT,\n"
    "              even one that starts with '-'\n"
    "  OUTPUT      the file to write; it may be INPUT, which is then replaced\n"
    "  -h, --help, -?  print this usage\n"
    "  --version   print the version\n"
    "\n"
    "Flag names ignore letter case. Each of -i, -f, -r and -l takes the next argument\n"
    "that is not a flag; a value that starts with '-' can only follow --, so put\n"
    "it last:  strindle -s -i in.txt -r 0 -f -- -1 out.txt\n"
    "\n"
    "Exit status:\n"
    "  0   The output was written, or the usage or the version was printed.\n"
    "  1   The input cannot be opened.\n"
    "  2   The output cannot be created or replaced.\n"
    "  3   Reading the input failed.\n"
    "  4   Writing the output failed.\n"
    "  64  A usage error: no -s, no input or output, or a flag without its value.\n"
    "      Nothing was done: an earlier log is left as it was.\n"
    "\n"
    "The manual page: man strindle (strindle.1, installed in share/man/man1).\n";

} // namespace posix
