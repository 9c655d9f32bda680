#!/bin/sh
# Saves PNG screenshots of the main window after an analysis, of the preview window, of
# the main window after an analysis that failed (a song page that answers 404) and of
# the queue window after a list of seven songs (one missing),
# as Wine draws them on a private Xvfb display, for a person to look at; and the Linux
# program's windows (linux-*.png), as Qt draws them offscreen.
#
#   tools/screenshots.sh [BUILD-DIR] [OUTPUT-DIR]
#
# BUILD-DIR is a Windows build (default build/windows, or build/windows64 on a machine
# that cannot execute 32-bit programs; build its ui_screenshot_driver target first), OUTPUT-DIR defaults to BUILD-DIR/screenshots. LUMIVO_LINUX_BUILD_DIR
# names the Linux build (default build/linux; its ui_qt_screenshot_driver target); the
# Linux windows are skipped when that driver is not built. The windows get their
# requests answered by the demo site, started by the driver on a loopback port.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/windows}
if [ -z "${1:-}" ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then build=build/windows64; fi
out=${2:-$build/screenshots}
driver="$build/tests/ui_screenshot_driver.exe"
linux_driver="${LUMIVO_LINUX_BUILD_DIR:-build/linux}/tests/ui_qt_screenshot_driver"
if [ -z "${LUMIVO_SCREENSHOT_INNER:-}" ] && [ -x "$linux_driver" ]; then
  mkdir -p "$out"
  "$linux_driver" "$out" -platform offscreen 2>/dev/null
fi
if [ ! -f "$driver" ]; then
  echo "screenshots: $driver is missing; run: cmake --build $build --target ui_screenshot_driver" >&2
  exit 1
fi

if [ -z "${LUMIVO_SCREENSHOT_INNER:-}" ]; then
  export LUMIVO_SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
markers=$(mktemp -d)
trap 'rm -rf "$markers"' EXIT

# A prefix of its own, so that the look set here never touches the test prefix.
export WINEPREFIX="$(cd "$build" && pwd)/screenshot-prefix"
export WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
# The preview's player strip plays on a null sound device of its own.
export WINEDLLOVERRIDES="mscoree,mshtml=;winepulse.drv=d"
printf 'pcm.!default { type null }\nctl.!default { type null }\n' >"$markers/alsa-null.conf"
export ALSA_CONFIG_PATH="$markers/alsa-null.conf"
# The Wine loader and server of the build's width: /usr/bin/wine always takes the
# 32-bit loader when it is installed.
if grep -q 'WINEARCH=win64' "$build/wine-run.sh" 2>/dev/null; then
  export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64 WINEARCH=win64
else
  export WINELOADER=/usr/lib/wine/wine WINESERVER=/usr/lib/wine/wineserver32 WINEARCH=win32
fi
wine() { "$WINELOADER" "$@"; }
wineserver() { "$WINESERVER" "$@"; }
wineboot() { "$WINELOADER" wineboot.exe "$@"; }
if [ ! -f "$WINEPREFIX/.lumivo-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  # Without a window manager on the display, Wine draws the title bars and frames
  # itself; the dialog font families that the windows ask for map to an installed CJK
  # font.
  cat >"$markers/look.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"
"Managed"="N"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS Shell Dlg"="WenQuanYi Micro Hei"
"MS Shell Dlg 2"="WenQuanYi Micro Hei"
"SimSun"="WenQuanYi Micro Hei"
"Tahoma"="WenQuanYi Micro Hei"
REG
  wine regedit "$markers/look.reg" >/dev/null 2>&1
  wineserver -w
  # The title-bar buttons are drawn with Marlett, which Wine finds only in the prefix.
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  touch "$WINEPREFIX/.lumivo-ready"
fi

wait_for() {  # wait_for FILE: up to 60 s
  i=0
  while [ ! -f "$1" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  [ -f "$1" ]
}

# X window of the Wine window whose title is $1, photographed to $2.
shoot() {
  id=$(xdotool search --name "$1" | head -n 1)
  if [ -z "$id" ]; then echo "screenshots: no window named $1" >&2; return 1; fi
  sleep 1  # let the last paint land
  import -window "$id" "$2"
  echo "screenshots: $2"
}

wine "$driver" "$markers" &
pid=$!
status=0
if wait_for "$markers/main.ready"; then
  shoot "Lumivo原创音乐基地下载信息分析" "$out/main-window.png" || status=1
else
  echo "screenshots: the main window did not come up" >&2; status=1
fi
touch "$markers/main.done"
if wait_for "$markers/preview.ready"; then
  shoot "正在试听" "$out/preview-window.png" || status=1
else
  echo "screenshots: the preview window did not come up" >&2; status=1
fi
touch "$markers/preview.done"
if wait_for "$markers/failure.ready"; then
  shoot "Lumivo原创音乐基地下载信息分析" "$out/main-window-failure.png" || status=1
else
  echo "screenshots: the failed analysis did not end" >&2; status=1
fi
touch "$markers/failure.done"
if wait_for "$markers/queue.ready"; then
  shoot "批量下载" "$out/queue-window.png" || status=1
else
  echo "screenshots: the queue window did not finish its list" >&2; status=1
fi
touch "$markers/queue.done"
wait "$pid" || status=1
wineserver -k 2>/dev/null || true
exit $status
