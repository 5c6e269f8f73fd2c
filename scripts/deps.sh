#!/bin/sh
# Installs the Debian packages the build needs, and only those that are missing.
#   scripts/deps.sh            the program, the tests and their libraries
#   scripts/deps.sh --program  only what building and installing the program needs
#   scripts/deps.sh --package  everything, and what building and checking the .deb needs
#   scripts/deps.sh --fuzz     everything, and what the fuzz targets are built with
#   scripts/deps.sh --windows  the cross compiler, GoogleTest's sources, Wine and tmux for the Windows build
#   scripts/deps.sh --arch A   (A: arm64 or armhf) the cross compiler, qemu-user and the target's
#                              libraries; adds the architecture to dpkg first, which upgrades
#                              the host's "Multi-Arch: same" packages (libc6, ...) to match
#   scripts/deps.sh --debian   what dpkg-buildpackage needs for the Debian source package
#   scripts/deps.sh --binfmt   lets the kernel run arm64 and armhf programs through qemu-user:
#                              one setting for the whole machine, never made by the tests
set -e
program="cmake ninja-build g++ libncurses-dev libtomlplusplus-dev libcli11-dev"
tests="pkg-config libgtest-dev libvterm-dev python3-jsonschema git"
usage="usage: $0 [--program | --package | --fuzz | --windows | --arch arm64|armhf | --debian | --binfmt]"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
case "${1:-}" in
  "") pkgs="$program $tests" ;;
  --program) pkgs="$program" ;;
  --package) pkgs="$program $tests dpkg-dev lintian groff man-db" ;;
  --fuzz) pkgs="$program $tests clang libclang-rt-14-dev" ;;
  --windows) pkgs="cmake ninja-build libtomlplusplus-dev libcli11-dev googletest g++-mingw-w64-x86-64 mingw-w64 wine64 tmux python3" ;;
  --debian) pkgs="$program $tests dpkg-dev debhelper fakeroot lintian groff man-db" ;;
  --arch)
    arch="${2:-}"
    case "$arch" in
      arm64|armhf) ;;
      *) echo "$usage" >&2; exit 2 ;;
    esac
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "Adding the dpkg architecture $arch" >&2
      $SUDO dpkg --add-architecture "$arch"
      $SUDO apt-get update -qq
    fi
    # The target's libraries; the header-only CLI11 is the same for all.
    # libstdc++6 lets dpkg-shlibdeps find the target's C++ runtime, pkgconf
    # gives the target's pkg-config.
    pkgs="cmake ninja-build pkg-config dpkg-dev lintian groff man-db python3-jsonschema git
          crossbuild-essential-$arch qemu-user libcli11-dev libtomlplusplus-dev"
    for lib in libncurses-dev libgtest-dev libvterm-dev libstdc++6 libtomlplusplus-dev pkgconf; do
      pkgs="$pkgs $lib:$arch"
    done ;;
  --binfmt)
    # qemu-user-binfmt holds the formats; registering them needs binfmt_misc mounted.
    "$0" --arch arm64 && "$0" --arch armhf
    pkgs="qemu-user-binfmt" ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
need=""
for pkg in $pkgs; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
if [ -n "$need" ]; then
  echo "Installing:$need" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need >/dev/null
fi
if [ "${1:-}" = --binfmt ]; then
  fmt=/proc/sys/fs/binfmt_misc
  [ -e "$fmt/register" ] || $SUDO mount -t binfmt_misc binfmt_misc "$fmt"
  for q in qemu-aarch64 qemu-arm; do
    [ -e "$fmt/$q" ] || $SUDO sh -c "cat /usr/lib/binfmt.d/$q.conf > $fmt/register"
  done
  echo "Registered: $(cd "$fmt" && echo qemu-*). To undo: echo -1 > $fmt/qemu-aarch64 (and qemu-arm)" >&2
fi
