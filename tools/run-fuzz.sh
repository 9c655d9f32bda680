#!/bin/sh
# Builds the libFuzzer targets (preset "fuzz": Clang, ASan, UBSan) and runs each one
# briefly on a copy of its seed corpus, so the repository is never written to. Fails
# when a target finds a crash or a broken property.
#   LUMIVO_FUZZ_SECONDS  seconds per target (default 5)
#   LUMIVO_FUZZ_BUILD    build directory (default build/fuzz)
set -eu
cd "$(dirname "$0")/.."

seconds=${LUMIVO_FUZZ_SECONDS:-5}
build=${LUMIVO_FUZZ_BUILD:-build/fuzz}
targets="extract_between_fuzz text_primitives_fuzz utf8_to_gbk_fuzz"

cmake --preset fuzz -B "$build" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

status=0
for t in $targets; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
  echo "=== $t (${seconds}s)"
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/$t/artifacts/" "$work/$t/corpus" >"$work/$t/log" 2>&1; then
    tail -n 1 "$work/$t/log"
  else
    status=1
    echo "FAILED: $t; its log ends:"
    tail -n 40 "$work/$t/log"
    for a in "$work/$t/artifacts"/*; do
      [ -e "$a" ] || continue
      echo "crashing input ($(basename "$a")):"
      od -A x -t x1z "$a" | head -n 20
    done
  fi
done
exit $status
