#!/bin/sh
# Sets up the machine, builds every target natively and for Windows, and runs every
# test: native, native with sanitizers, the Windows programs under Wine (GUI tests on
# a private Xvfb display), and a short fuzzing run.
set -eu
cd "$(dirname "$0")/.."

./tools/setup.sh

status=0
summary=""
run() {  # run NAME COMMAND...: keeps going after a failure, reports at the end
  name=$1; shift
  echo "=== $name"
  if "$@"; then summary="$summary\n  ok      $name"; else status=1; summary="$summary\n  FAILED  $name"; fi
}

for preset in linux linux-asan windows; do
  run "configure $preset" cmake --preset "$preset" --log-level=WARNING
  run "build $preset" cmake --build --preset "$preset" -j2
done

run "tests linux" ctest --preset linux
run "tests linux-asan" ctest --preset linux-asan
# The Windows tests include windows driven under Xvfb.
run "tests windows (Wine)" xvfb-run -a -s "-screen 0 1024x768x24" \
  sh -c 'LUMIVO_WINE_DISPLAY=$DISPLAY ctest --preset windows'

if [ -x tools/run-fuzz.sh ]; then
  run "fuzz (short)" ./tools/run-fuzz.sh
fi

printf "\nSummary:$summary\n"
exit $status
