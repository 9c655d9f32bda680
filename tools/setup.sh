#!/bin/sh
# Installs what the build and the tests need; quiet when everything is present.
# Debian 12. Run as root (or with sudo available).
set -eu

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3 python3-pil
libgtest-dev googletest libbenchmark-dev libicu-dev libcurl4-openssl-dev libssl-dev openssl
libcpp-httplib-dev libtag1-dev libutfcpp-dev python3-mutagen libcli11-dev nlohmann-json3-dev curl lame dpkg-dev
g++-mingw-w64-i686 mingw-w64-i686-dev g++-mingw-w64-x86-64 mingw-w64-x86-64-dev wine wine32:i386 wine64
xvfb xauth xdotool x11-apps imagemagick fonts-wqy-microhei fonts-wine locales
qt6-base-dev qt6-translations-l10n libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
gstreamer1.0-pulseaudio pulseaudio pulseaudio-utils"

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

# Wine's MCI plays MP3 through GStreamer of its own width: the native plug-ins above
# serve the 64-bit Wine; the 32-bit one needs the i386 plug-ins, wanted only where
# this machine can execute 32-bit programs (Wine's 32-bit loader is one).
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  missing32=""
  for p in gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing32="$missing32 $p"
    fi
  done
  if [ -n "$missing32" ]; then
    echo "setup: installing:$missing32"
    export DEBIAN_FRONTEND=noninteractive
    # Only the 32-bit player test needs them: a failed install is said, not fatal.
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing32 >/dev/null ||
      echo "setup: could not install$missing32; the 32-bit build's player test will fail" >&2
  fi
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

# Debian's source packages through a private apt configuration made from the machine's
# own Debian entries (the source type added), which leaves the machine's untouched.
# Unpacks `package=version` into the current folder.
apt_source() {
  src=$(mktemp -d)
  mkdir -p "$src/parts" "$src/lists/partial" "$src/cache/archives/partial"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$src/parts/debian.sources"
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list >"$src/parts/debian.list"
  fi
  apt_private="-o APT::Sandbox::User=root -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$src/parts
    -o Dir::State::Lists=$src/lists -o Dir::Cache=$src/cache"
  # shellcheck disable=SC2086
  apt-get $apt_private update -qq
  # shellcheck disable=SC2086
  apt-get $apt_private source -qq "$1" >/dev/null 2>&1 || true
  rm -rf "$src"
}

# Debian builds cpp-httplib as a Linux library; the Windows build compiles the same
# version from Debian's source package, which keeps the whole library in its header.
# The directory is named after the version that the package's pkg-config file gives,
# which is what the Windows configuration asks for.
httplib_version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
httplib_dir=/usr/local/share/lumivo/cpp-httplib-$(pkg-config --modversion cpp-httplib)
if [ ! -f "$httplib_dir/httplib.h" ]; then
  echo "setup: unpacking cpp-httplib $httplib_version for the Windows build"
  work=$(mktemp -d)
  (cd "$work" && apt_source "cpp-httplib=$httplib_version")
  if [ ! -f "$work"/cpp-httplib-*/httplib.h ]; then
    echo "setup: could not unpack Debian's source of cpp-httplib $httplib_version" >&2
    exit 1
  fi
  $SUDO mkdir -p "$httplib_dir"
  $SUDO cp "$work"/cpp-httplib-*/httplib.h "$work"/cpp-httplib-*/LICENSE "$httplib_dir/"
  rm -rf "$work"
fi

# TagLib for the Windows builds: the version of Debian's libtag1-dev, from Debian's
# source package, built static by each MinGW-w64 compiler (the library alone: no tests,
# examples or bindings, no zlib) and kept here, so that a second run builds nothing.
taglib_version=$(dpkg-query -W -f='${Version}' libtag1-dev)
taglib_dir=/usr/local/share/lumivo/taglib-$taglib_version
for triplet in i686-w64-mingw32 x86_64-w64-mingw32; do
  if [ -f "$taglib_dir/$triplet/lib/libtag.a" ]; then continue; fi
  echo "setup: building TagLib $taglib_version for $triplet (once)"
  work=$(mktemp -d)
  (cd "$work" && apt_source "taglib=$taglib_version")
  source_dir=$(find "$work" -maxdepth 1 -type d -name 'taglib-*' | head -n 1)
  if [ -z "$source_dir" ] || [ ! -f "$source_dir/CMakeLists.txt" ]; then
    echo "setup: could not unpack Debian's source of TagLib $taglib_version" >&2
    exit 1
  fi
  # Debian's patches take utfcpp from libutfcpp-dev, header-only.
  if ! cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$triplet-gcc-posix" \
      -DCMAKE_CXX_COMPILER="$triplet-g++-posix" -DCMAKE_CXX_FLAGS="-isystem /usr/include/utf8cpp" \
      -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF \
      -DWITH_ZLIB=OFF -DCMAKE_INSTALL_PREFIX="$taglib_dir/$triplet" >"$work/build.log" 2>&1 ||
    ! cmake --build "$work/build" -j2 >>"$work/build.log" 2>&1; then
    tail -n 20 "$work/build.log" >&2
    echo "setup: could not build TagLib $taglib_version for $triplet" >&2
    exit 1
  fi
  $SUDO cmake --install "$work/build" >/dev/null
  rm -rf "$work"
done
