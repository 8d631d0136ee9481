# Sourced: the environment every Wine run of the tests, the benchmarks and the screenshots uses,
# and the one choice of the Wine programs that run them.
# STRINDLE_WINEPREFIX names the prefix (default: build/wineprefix in the source tree, one prefix
# for every build directory).
_strindle_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${STRINDLE_WINEPREFIX:-$_strindle_root/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The 64-bit loader and server where installed, so that a 64-bit program never waits for the
# 32-bit ones (which may be emulated); a 32-bit program starts through it all the same.
if [ -x /usr/lib/wine/wine64 ]; then
  export STRINDLE_WINE=/usr/lib/wine/wine64
else
  export STRINDLE_WINE=wine
fi
if [ -x /usr/lib/wine/wineserver64 ]; then
  export STRINDLE_WINESERVER=/usr/lib/wine/wineserver64
else
  export STRINDLE_WINESERVER=wineserver
fi
# Where the kernel runs no 32-bit code, 32-bit Wine runs under qemu-i386 (see scripts/setup.sh);
# these place its guest address space so that Wine can map the areas it needs.
export QEMU_GUEST_BASE=0x200000000
export QEMU_RESERVED_VA=0xffff0000
# No window reaches a display unless the caller gives one after sourcing this (the GUI test).
unset DISPLAY
