#!/bin/sh
# Installs what the build and the tests need; quiet when everything is present.
# Debian 12. Run as root (or with sudo available).
set -eu

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3 python3-pil
libgtest-dev googletest libbenchmark-dev libcurl4-openssl-dev libssl-dev openssl
libcpp-httplib-dev libcli11-dev nlohmann-json3-dev curl
g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386
xvfb xauth xdotool x11-apps imagemagick fonts-wqy-microhei fonts-wine locales
qt6-base-dev qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good pulseaudio"

missing=""
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  missing="update"
fi
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  echo "setup: installing:$missing" | sed 's/ update//'
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -qq --no-install-recommends $PACKAGES >/dev/null
fi

# Wine picks code page 936 from a Chinese locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  echo "setup: generating zh_CN.UTF-8"
  if [ -f /etc/locale.gen ] && grep -q '^# *zh_CN.UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  else
    echo "zh_CN.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi
