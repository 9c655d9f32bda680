#!/bin/sh
# Sets up the machine, builds every target natively and for Windows (32- and 64-bit),
# and runs every test: native, native with sanitizers, the Windows programs under Wine
# (GUI tests on a private Xvfb display), and a short fuzzing run.
set -eu
cd "$(dirname "$0")/.."

./tools/setup.sh

status=0
summary=""
note() { summary="$summary\n  $1"; }
run() {  # run NAME COMMAND...: keeps going after a failure, reports at the end
  name=$1; shift
  echo "=== $name"
  if "$@"; then note "ok      $name"; else status=1; note "FAILED  $name"; fi
}

for preset in linux linux-asan windows windows64; do
  run "configure $preset" cmake --preset "$preset" --log-level=WARNING
  run "build $preset" cmake --build --preset "$preset" -j2
done

run "tests linux" ctest --preset linux
run "tests linux-asan" ctest --preset linux-asan

# The Windows tests include windows driven under Xvfb. Some machines cannot execute
# 32-bit x86 programs at all ("Exec format error"): ask the 32-bit Wine loader itself,
# a 32-bit program, rather than guess from the kernel. The 64-bit set runs everywhere.
windows_tests() {
  xvfb-run -a -s "-screen 0 1024x768x24" sh -c "LUMIVO_WINE_DISPLAY=\$DISPLAY ctest --preset $1"
}
can_run_32=no
if /usr/lib/wine/wine --version >/dev/null 2>&1; then can_run_32=yes; fi
can_run_64=no
if /usr/lib/wine/wine64 --version >/dev/null 2>&1; then can_run_64=yes; fi

if [ $can_run_64 = yes ]; then
  run "tests windows64 (Wine, 64-bit)" windows_tests windows64
else
  status=1; note "FAILED  tests windows64: /usr/lib/wine/wine64 does not run on this machine"
fi
if [ $can_run_32 = yes ]; then
  run "tests windows (Wine, 32-bit)" windows_tests windows
else
  note "skipped tests windows (32-bit): this machine cannot execute 32-bit programs"
fi

if [ -x tools/run-fuzz.sh ]; then
  run "fuzz (short)" ./tools/run-fuzz.sh
fi

printf "\nSummary:$summary\n"
exit $status
