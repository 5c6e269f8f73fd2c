#!/bin/sh
# Installs the Debian packages the build needs, and only those that are missing.
set -e
# With --fuzz, also what the fuzz targets are built with.
pkgs="cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libvterm-dev libtomlplusplus-dev libcli11-dev"
[ "${1:-}" = "--fuzz" ] && pkgs="$pkgs clang libclang-rt-14-dev"
need=""
for pkg in $pkgs; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
[ -z "$need" ] && exit 0
echo "Installing:$need" >&2
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need >/dev/null
