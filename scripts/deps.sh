#!/bin/sh
# Installs the Debian packages the build needs, and only those that are missing.
#   scripts/deps.sh            the program, the tests and their libraries
#   scripts/deps.sh --program  only what building and installing the program needs
#   scripts/deps.sh --package  everything, and what building and checking the .deb needs
#   scripts/deps.sh --fuzz     everything, and what the fuzz targets are built with
#   scripts/deps.sh --windows  the cross compiler, GoogleTest's sources, Wine and tmux for the Windows build
set -e
program="cmake ninja-build g++ libncurses-dev libtomlplusplus-dev libcli11-dev"
tests="pkg-config libgtest-dev libvterm-dev python3-jsonschema git"
case "${1:-}" in
  "") pkgs="$program $tests" ;;
  --program) pkgs="$program" ;;
  --package) pkgs="$program $tests dpkg-dev lintian groff man-db" ;;
  --fuzz) pkgs="$program $tests clang libclang-rt-14-dev" ;;
  --windows) pkgs="cmake ninja-build libtomlplusplus-dev libcli11-dev googletest g++-mingw-w64-x86-64 mingw-w64 wine64 tmux python3" ;;
  *) echo "usage: $0 [--program | --package | --fuzz | --windows]" >&2; exit 2 ;;
esac
need=""
for pkg in $pkgs; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
[ -z "$need" ] && exit 0
echo "Installing:$need" >&2
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need >/dev/null
