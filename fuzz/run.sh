#!/bin/sh
# Builds the fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a bounded time on a copy of
# its seed corpus (the corpus in the repository is left as it is). Prints
# the executions each target ran; exits non-zero when one finds a crash, a
# leak, a time-out or a broken rule.
#   PX_FUZZ_SECONDS    seconds per target (default 60)
#   PX_FUZZ_BUILD      build folder (default build-fuzz)
#   PX_FUZZ_ARTIFACTS  where failing inputs are kept (default <build>/fuzz/artifacts)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${PX_FUZZ_SECONDS:-60}
build=${PX_FUZZ_BUILD:-$root/build-fuzz}
artifacts=${PX_FUZZ_ARTIFACTS:-$build/fuzz/artifacts}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPX_FUZZ=ON -DPX_SANITIZE=ON -DPX_TESTS=OFF >/dev/null
cmake --build "$build" --target keys_fuzz screens_fuzz program_fuzz import_fuzz

# Saves fsync every write: keep the runs' files in memory where possible.
base=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
work=$(mktemp -d "$base/pxfuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$artifacts"

status=0
for target in keys screens program import; do
  case $target in
    keys) options="-max_len=1024 -dict=$root/fuzz/keys.dict" ;;
    screens) options="-max_len=4652" ;;
    program) options="-max_len=8192" ;;
    import) options="-max_len=16384 -dict=$root/fuzz/import.dict" ;;
  esac
  mkdir -p "$work/$target/corpus" "$work/$target/scratch"
  cp "$root/fuzz/corpus/$target/"* "$work/$target/corpus/"
  log=$work/$target/log
  # shellcheck disable=SC2086 # options is a list of words
  if PX_FUZZ_SCRATCH="$work/$target/scratch" \
     ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}" \
     "$build/fuzz/${target}_fuzz" $options -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$target-" "$work/$target/corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    units=$(ls "$work/$target/corpus" | wc -l)
    echo "$target: ${runs:-?} executions in ${seconds}s, corpus grew to $units inputs"
  else
    echo "$target: FAILED; input kept under $artifacts"
    grep -v '^#' "$log" | tail -60
    status=1
  fi
done
exit $status
