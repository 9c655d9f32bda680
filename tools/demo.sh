#!/bin/sh
# The main job in one command: builds lumivo-cli and the demo site (native, preset
# "linux"), starts the demo site on a free loopback port, analyses one song of each
# category as 自动识别 would and one with a manual box, prints the results and stops
# the site. Nothing leaves the machine: every request goes to 127.0.0.1. Then it
# downloads one song with its lyrics into a temporary folder and lists what it wrote.
# Where a display is available (DISPLAY set), it then opens the Linux window (lumivo)
# pointed at the same site; closing its window ends the demo.
#
#   tools/demo.sh [--windows]
#
# --windows opens the Windows program (lumivo-demo.exe, preset "windows", or
# "windows64" on a machine that cannot execute 32-bit programs) under Wine instead of
# the Linux window.
# LUMIVO_BUILD_DIR picks another build directory (default build/linux),
# LUMIVO_WINDOWS_BUILD_DIR another Windows build directory (default build/windows or
# build/windows64).
set -eu
cd "$(dirname "$0")/.."

program=linux
case "${1:-}" in
  --windows) program=windows ;;
  "") ;;
  *) echo "usage: tools/demo.sh [--windows]" >&2; exit 2 ;;
esac

./tools/setup.sh

build=${LUMIVO_BUILD_DIR:-build/linux}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset linux -B "$build" >/dev/null
fi
cmake --build "$build" -j2 --target lumivo-cli lumivo-demo-site >/dev/null

# The Windows program is built before the site starts, so that the site does not wait
# through a first build.
window=""
if [ -z "${DISPLAY:-}" ]; then
  skipped="no display is available (DISPLAY is not set)"
elif [ "$program" = linux ]; then
  echo "Building the Linux window (lumivo) ..."
  cmake --build "$build" -j2 --target lumivo >/dev/null
  window=$build
elif ! command -v wine >/dev/null 2>&1; then
  skipped="Wine is not installed"
else
  # The 32-bit program as shipped first; the 64-bit one where the 32-bit Wine loader
  # (itself a 32-bit program) cannot run.
  windows_preset=windows
  if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    windows_preset=windows64
    echo "This machine cannot execute 32-bit programs: using the 64-bit Windows build."
  fi
  window=${LUMIVO_WINDOWS_BUILD_DIR:-build/$windows_preset}
  if [ ! -f "$window/CMakeCache.txt" ]; then
    echo "Configuring the Windows build in $window ..."
    cmake --preset $windows_preset -B "$window" >/dev/null
  fi
  echo "Building the Windows program (lumivo-demo.exe) ..."
  cmake --build "$window" -j2 --target lumivo-demo >/dev/null
fi

domain=$(sed -n 's/^LUMIVO_SITE_DOMAIN:STRING=//p' "$build/CMakeCache.txt")
log=$(mktemp)
# --exit-after: the site never outlives a demo that was interrupted; an open window
# gets an hour.
lifetime=600
[ -n "$window" ] && lifetime=3600
"$build/tools/lumivo-demo-site" --port 0 --exit-after "$lifetime" >"$log" &
site=$!
trap 'kill "$site" 2>/dev/null || true; wait "$site" 2>/dev/null || true; rm -f "$log"' EXIT INT TERM

port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^lumivo-demo-site: port //p' "$log")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "demo: the demo site did not start" >&2
  exit 1
fi
echo "Demo site on 127.0.0.1:$port, standing in for *.$domain"

analyze() {  # analyze MODE ADDRESS
  echo
  echo "=== lumivo-cli analyze --mode $1 $2"
  "$build/src/cli/lumivo-cli" analyze --mode "$1" --connect-to "127.0.0.1:$port" "$2"
}

analyze auto "http://yc.$domain/10010001.html"
analyze auto "http://fc.$domain/12915587.html"
analyze auto "http://bz.$domain/20020001.html"
analyze cover "http://fc.$domain/12915587.html"

# One song with its lyrics, into a folder of its own that the demo removes at the end.
songs=$(mktemp -d)
trap 'kill "$site" 2>/dev/null || true; wait "$site" 2>/dev/null || true; rm -f "$log"; rm -rf "$songs"' EXIT INT TERM
echo
echo "=== lumivo-cli download --lyrics -o $songs http://yc.$domain/10010001.html"
"$build/src/cli/lumivo-cli" download --lyrics -o "$songs" --connect-to "127.0.0.1:$port" \
  "http://yc.$domain/10010001.html"
echo "What it wrote:"
ls -l "$songs"
for lyrics in "$songs"/*.txt; do
  [ -f "$lyrics" ] || continue
  echo "--- $(basename "$lyrics")"
  cat "$lyrics"
done

echo
echo "Requests the demo site answered:"
sed 1d "$log"

echo
if [ -z "$window" ]; then
  echo "The window was skipped: $skipped."
  exit 0
fi
if [ "$program" = linux ]; then
  echo "=== lumivo, its requests sent to 127.0.0.1:$port"
  echo "The window is open with a sample address: press 获取 to analyse it, then 在线试听 to"
  echo "listen. Closing the window ends the demo."
  lines=$(wc -l <"$log")
  status=0
  "$window/src/ui/qt/lumivo" --connect-to "127.0.0.1:$port" </dev/null || status=$?
  if [ "$(wc -l <"$log")" -gt "$lines" ]; then
    echo
    echo "Requests the demo site answered for the window:"
    sed "1,${lines}d" "$log"
  fi
  if [ "$status" -ne 0 ]; then
    echo "demo: lumivo ended with status $status" >&2
    exit "$status"
  fi
  exit 0
fi
echo "=== lumivo-demo.exe under Wine, its requests sent to 127.0.0.1:$port"
echo "The window is open with a sample address: press 获取 to analyse it (or paste another"
echo "address of *.$domain). Closing the window ends the demo."
export LUMIVO_WINE_DISPLAY="$DISPLAY" LUMIVO_CONNECT_TO="127.0.0.1:$port"
lines=$(wc -l <"$log")
status=0
"$window/wine-run.sh" "$window/src/ui/lumivo-demo.exe" </dev/null || status=$?
if [ "$(wc -l <"$log")" -gt "$lines" ]; then
  echo
  echo "Requests the demo site answered for the window:"
  sed "1,${lines}d" "$log"
fi
if [ "$status" -ne 0 ]; then
  echo "demo: lumivo-demo.exe ended with status $status" >&2
  exit "$status"
fi
