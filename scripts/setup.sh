#!/usr/bin/env bash
# Installs what building and testing Strindle needs on Debian 12; does nothing where it is all there.
#   setup.sh          everything: the native build, the Windows builds and every test (scripts/test.sh)
#   setup.sh native   only what the native program, its manual page and its completions need
#                     (scripts/demo.sh): no test, no Windows, no Wine
set -euo pipefail

native=(cmake g++ make python3)
windows_and_tests=(libgtest-dev libgmock-dev libbenchmark-dev
          g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 xvfb xauth x11-utils
          clang libclang-rt-14-dev clang-format-14 clang-tidy-14 wine64 qemu-user-static
          g++-mingw-w64-x86-64-win32 groff-base googletest fonts-wine acl lintian
          xfsprogs btrfs-progs gcc-multilib g++-multilib libgtest-dev:i386
          bash-completion zsh fish strace python3-pefile)
case ${1:-all} in
  native) packages=("${native[@]}") ;;
  all) packages=("${native[@]}" "${windows_and_tests[@]}") ;;
  *) echo "usage: setup.sh [native|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ "${1:-all}" = native ] && exit 0

# Wine's 32-bit loader is an i386 program. Where the kernel runs no 32-bit code (some virtual
# machines refuse it), qemu-i386 runs it instead, registered with binfmt_misc.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e $binfmt/register ] || $SUDO mount -t binfmt_misc binfmt_misc $binfmt
  if [ ! -e $binfmt/qemu-i386 ]; then
    echo "setup: 32-bit programs run under qemu-i386"
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
      $SUDO tee $binfmt/register >/dev/null
  fi
  /usr/lib/wine/wine --version >/dev/null
fi
