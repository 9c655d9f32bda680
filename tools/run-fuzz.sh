#!/bin/sh
# Builds the libFuzzer targets (preset "fuzz": Clang, ASan, UBSan) and runs each one on
# a copy of its seed corpus, so the repository is never written to. Fails when a target
# finds a crash or a broken property. The targets are those listed in fuzz/CMakeLists.txt.
#   tools/run-fuzz.sh           short run: LUMIVO_FUZZ_SECONDS per target (default 5)
#   tools/run-fuzz.sh --long    at least LUMIVO_FUZZ_RUNS executions per target (default
#                               10^7); logs, grown corpora and crashing inputs are kept
#                               in $LUMIVO_FUZZ_BUILD/long-run, with a summary.txt;
#                               LUMIVO_FUZZ_LONG_SECONDS, when set, also ends each target
#                               after that many seconds (the summary says which ended it)
#   tools/run-fuzz.sh [--long] TARGET...   only the named targets
#   fuzz/NAME.flags    libFuzzer flags of one target, after the common ones
#   LUMIVO_FUZZ_BUILD  build directory (default build/fuzz)
set -eu
cd "$(dirname "$0")/.."

long=0
if [ "${1:-}" = "--long" ]; then
  long=1
  shift
fi
seconds=${LUMIVO_FUZZ_SECONDS:-5}
runs=${LUMIVO_FUZZ_RUNS:-10000000}
build=${LUMIVO_FUZZ_BUILD:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(cat "$build/fuzz/targets.txt")
fi
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets

if [ $long -eq 1 ]; then
  work="$build/long-run"
  mkdir -p "$work"
  limit="-runs=$runs"
  if [ -n "${LUMIVO_FUZZ_LONG_SECONDS:-}" ]; then
    limit="$limit -max_total_time=$LUMIVO_FUZZ_LONG_SECONDS"
  fi
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT INT TERM
  limit="-max_total_time=$seconds"
fi

status=0
for t in $targets; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  if [ -d "fuzz/corpus/$t" ]; then
    cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
  fi
  echo "=== $t ($limit) $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
  # A target's own flags (fuzz/NAME.flags) come last and win.
  flags=""
  if [ -f "fuzz/$t.flags" ]; then
    flags=$(cat "fuzz/$t.flags")
  fi
  # shellcheck disable=SC2086
  if "$build/fuzz/$t" $limit -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 $flags \
       -artifact_prefix="$work/$t/artifacts/" "$work/$t/corpus" >"$work/$t/log" 2>&1; then
    result="ok"
    grep -E '^Done [0-9]+ runs' "$work/$t/log" | tail -n 1 || tail -n 1 "$work/$t/log"
  else
    result="FAILED"
    status=1
    echo "FAILED: $t; its log ends:"
    tail -n 40 "$work/$t/log"
    for a in "$work/$t/artifacts"/*; do
      [ -e "$a" ] || continue
      echo "crashing input ($(basename "$a")):"
      od -A x -t x1z "$a" | head -n 20
    done
  fi
  if [ $long -eq 1 ]; then
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log" | tail -n 1)
    printf '%s %s %s executions=%s (%s)\n' "$(date -u '+%Y-%m-%d %H:%M')" "$t" "$result" \
      "${executions:-?}" "$limit" >>"$work/summary.txt"
  fi
done
exit $status
