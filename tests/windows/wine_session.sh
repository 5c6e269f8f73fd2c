#!/bin/sh
# The Wine session of a test run: "start" makes the prefix when it is missing
# (a minute or two, once) and keeps a server running for the run, since
# each program under Wine would otherwise start one of its own; "stop" ends it.
set -eu
what=$1 wine=$2 server=$3 prefix=$4
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$what" in
start)
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    "$wine" wineboot -i </dev/null >/dev/null 2>&1
    "$server" -w
  fi
  # Detached, its output closed: a child holding the test's output would keep ctest waiting.
  setsid "$server" -p </dev/null >/dev/null 2>&1 &
  # Ready when a program starts and ends in it.
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
  ;;
stop)
  "$server" -k 2>/dev/null || true
  ;;
esac
