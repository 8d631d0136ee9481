# Sourced: the environment every Wine run of the tests uses.
# STRINDLE_WINEPREFIX names the prefix (default: build/windows/wineprefix in the source tree).
_strindle_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${STRINDLE_WINEPREFIX:-$_strindle_root/build/windows/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Where the kernel runs no 32-bit code, 32-bit Wine runs under qemu-i386 (see scripts/setup.sh);
# these place its guest address space so that Wine can map the areas it needs.
export QEMU_GUEST_BASE=0x200000000
export QEMU_RESERVED_VA=0xffff0000
unset DISPLAY
