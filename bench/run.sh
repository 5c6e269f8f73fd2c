#!/bin/sh
# The benchmark in one command: builds plixcfg, plixconf and the benchmarks in
# build-bench (Release, the C++ runtime linked in and the code built for size,
# as the README's build does), then prints the results table, each figure
# against its peer (dialog, git config, tmux around either) from this one run,
# and writes it to bench/RESULTS.md. Arguments go to terminal_bench
# (--idle-seconds 5 for a quick run, --verbose for every step).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

"$root/scripts/deps.sh"
need=""
for pkg in libbenchmark-dev dialog tmux git; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
if [ -n "$need" ]; then
  echo "Installing:$need" >&2
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need >/dev/null
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPX_BENCH=ON >/dev/null
cmake --build "$build" --target plixcfg terminal_bench session_bench lower_bound_test

# A program the linker has just written stays in the page cache as the linker
# wrote it, and starts about 7 % slower on this machine than the same bytes
# read back from the disk, as an installed program (and dialog) is: the
# timed programs are read back.
for f in "$build/plixcfg" "$build/plixconf"; do
  sync "$f" && dd if="$f" iflag=nocache count=0 status=none
done

# The estimate is checked before any figure is computed with it.
"$build/bench/lower_bound_test" --gtest_brief=1
"$build/bench/session_bench" --benchmark_out="$build/session.json" --benchmark_out_format=json
# Where there are enough CPUs the run is pinned to four: both programs and the
# emulated terminal then share the same few, as in a sysop's session. Spread
# over all of a virtual machine's CPUs, the start-up ratios moved by about
# 10 % from one run to the next (waking an idle CPU costs more than the
# goals' margins); pinned, by about 5 % (0.83 to 0.99 here).
pin=""
if [ "$(nproc)" -ge 6 ] && command -v taskset >/dev/null 2>&1; then pin="taskset -c 2-5"; fi
$pin "$build/bench/terminal_bench" --session-json "$build/session.json" --results "$root/bench/RESULTS.md" "$@"
