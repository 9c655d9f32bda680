#!/bin/sh
# The main job in one command: builds lumivo-cli and the demo site (native, preset
# "linux"), starts the demo site on a free loopback port, analyses one song of each
# category as 自动识别 would and one with a manual box, prints the results and stops
# the site. Nothing leaves the machine: every request goes to 127.0.0.1.
#
# LUMIVO_BUILD_DIR picks another build directory (default build/linux).
set -eu
cd "$(dirname "$0")/.."

./tools/setup.sh

build=${LUMIVO_BUILD_DIR:-build/linux}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset linux -B "$build" >/dev/null
fi
cmake --build "$build" -j2 --target lumivo-cli lumivo-demo-site >/dev/null

domain=$(sed -n 's/^LUMIVO_SITE_DOMAIN:STRING=//p' "$build/CMakeCache.txt")
log=$(mktemp)
# --exit-after: the site never outlives a demo that was interrupted.
"$build/tools/lumivo-demo-site" --port 0 --exit-after 600 >"$log" &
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

echo
echo "Requests the demo site answered:"
sed 1d "$log"
