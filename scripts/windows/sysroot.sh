#!/usr/bin/env bash
# Builds the Windows sysroot that scripts/windows/build.sh cross-builds Qevra against, from
# Debian 12's source packages, for anyone without a ready archive:
#
#   scripts/windows/sysroot.sh OUT_ARCHIVE
#
# writes OUT_ARCHIVE (a .tar.xz whose one folder holds bin/, include/, lib/, plugins/, ...)
# with zlib, expat, libzip, ICU, GoogleTest and Qt base (Core, Gui, Widgets, Concurrent; the
# windows and minimal platform plugins, the vista style) built as shared libraries for
# x86_64-w64-mingw32 with posix threads. Text files in it name its folder
# @QEVRA_WIN64_SYSROOT@, which build.sh replaces after unpacking. About an hour on two
# cores (ICU and Qt take most of it); the test command never runs this by itself.
#
#   QEVRA_WIN64_WORK  the folder the sources are fetched and built in (default: a new
#                     temporary folder, removed at the end); run again with the same
#                     folder, the script goes on after the last library it finished
#
# Needs root to install its packages and to fetch sources (apt-get, with deb-src lines of
# its own in a private list: the machine's apt sources are not changed).
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 OUT_ARCHIVE" >&2
  exit 2
fi
mkdir -p -- "$(dirname -- "$1")"
archive=$(readlink -f -- "$1")
cd "$(dirname "$0")/../.."
source_tree=$PWD
toolchain=$source_tree/cmake/mingw-w64.toolchain.cmake
triple=x86_64-w64-mingw32
jobs=$(nproc)

say() { printf 'windows sysroot: %s\n' "$*"; }

# The versions the shipped archive was built from (Debian 12).
declare -A versions=(
  [zlib]=1:1.2.13.dfsg-1
  [expat]=2.5.0-1+deb12u2
  [libzip]=1.7.3-1
  [icu]=72.1-3+deb12u1
  [qt6-base]=6.4.2+dfsg-10
)

if [[ -n "${QEVRA_WIN64_WORK:-}" ]]; then
  work=$(readlink -m -- "$QEVRA_WIN64_WORK")
  mkdir -p -- "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf -- "$work"' EXIT
fi
sources=$work/sources
builds=$work/builds
sysroot=$work/sysroot/qevra-win64-sysroot
mkdir -p -- "$sources" "$builds" "$sysroot"

# --- the tools: the cross compiler, the build tools, Qt's host tools, GoogleTest's source
say "installing the build tools"
apt-get install -y --no-install-recommends \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake ninja-build make pkg-config \
  dpkg-dev xz-utils python3 perl g++ qt6-base-dev qt6-base-dev-tools googletest >/dev/null

# --- the sources, with Debian's patches applied
apt_dir=$work/apt
mkdir -p -- "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
for suite in "bookworm bookworm-updates|http://deb.debian.org/debian" \
  "bookworm-security|http://deb.debian.org/debian-security"; do
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n\n' \
    "${suite#*|}" "${suite%|*}" /usr/share/keyrings/debian-archive-keyring.gpg
done >"$apt_dir/parts/debian-sources.sources"
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
say "fetching the source packages"
apt-get "${apt_options[@]}" update >/dev/null
for package in "${!versions[@]}"; do
  if ! compgen -G "$sources/${package}-*/" >/dev/null; then
    (cd "$sources" && apt-get "${apt_options[@]}" source "$package=${versions[$package]}" \
      >"$work/$package.fetch.log" 2>&1) || {
      cat "$work/$package.fetch.log" >&2
      exit 1
    }
  fi
done
folder_of() { compgen -G "$sources/$1-*/" | head -n 1; }

logged() {  # logged <log file> <command...>: quiet, but the log is shown when it fails
  local log=$1
  shift
  "$@" >"$log" 2>&1 || {
    tail -n 60 "$log" >&2
    echo "failed: $* (the whole log: $log)" >&2
    return 1
  }
}

cross_configure() {  # cross_configure <name> <source folder> <cmake options...>
  local name=$1 from=$2
  shift 2
  say "building $name"
  logged "$builds/$name.configure.log" cmake -S "$from" -B "$builds/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQEVRA_WIN64_SYSROOT="$sysroot" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" "$@"
}

cross_build() {  # cross_build <name>: builds and installs what cross_configure set up
  logged "$builds/$1.build.log" cmake --build "$builds/$1" -j"$jobs"
  logged "$builds/$1.install.log" cmake --install "$builds/$1"
}

cross_cmake() {  # cross_cmake <name> <source folder> <cmake options...>
  cross_configure "$@"
  cross_build "$1"
}

built() { [[ -f "$builds/$1.done" ]]; }  # built <name>: finished by an earlier run
finished() { touch -- "$builds/$1.done"; }

# --- zlib: the dfsg tarball lacks its Windows resource file; a minimal one stands in
zlib=$(folder_of zlib)
if [[ ! -f "$zlib/win32/zlib1.rc" ]]; then
  mkdir -p -- "$zlib/win32"
  cat >"$zlib/win32/zlib1.rc" <<'EOF'
#include <winver.h>
VS_VERSION_INFO VERSIONINFO
FILEVERSION 1,2,13,0
PRODUCTVERSION 1,2,13,0
FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library\0"
      VALUE "FileVersion", "1.2.13\0"
      VALUE "ProductName", "zlib\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
EOF
fi
built zlib || { cross_cmake zlib "$zlib" && finished zlib; }

# --- expat: the library only. Debian's security patches test `XML_DTD == 1`, as its
# autotools build defines it; CMake's header defines it empty.
if ! built expat; then
  cross_configure expat "$(folder_of expat)/expat" -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$builds/expat/expat_config.h"
  cross_build expat
  finished expat
fi

# --- libzip: no bzip2, lzma or TLS libraries; Windows' own crypto
built libzip || cross_cmake libzip "$(folder_of libzip)" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF \
  -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
finished libzip

# --- ICU: a host build of the same version makes the data and runs the tools (the
# Windows build of its tools comes too; nothing uses them)
icu=$(folder_of icu)/source
icu_options=(--disable-tests --disable-samples --disable-extras --disable-icuio
  --disable-layoutex)
if ! built icu-host; then
  say "building ICU for the build machine (its tools)"
  mkdir -p -- "$builds/icu-host"
  (cd "$builds/icu-host" && logged configure.log "$icu/configure" "${icu_options[@]}" &&
    logged build.log make -j"$jobs")
  finished icu-host
fi
if ! built icu; then
  say "building ICU"
  mkdir -p -- "$builds/icu"
  (cd "$builds/icu" &&
    logged configure.log env CC=$triple-gcc-posix CXX=$triple-g++-posix "$icu/configure" \
      --host=$triple --with-cross-build="$builds/icu-host" --prefix="$sysroot" \
      --enable-shared --disable-static --with-data-packaging=library "${icu_options[@]}" &&
    logged build.log make -j"$jobs" && logged install.log make install)
  finished icu
fi

# --- GoogleTest, from Debian's copy of its source
built googletest || cross_cmake googletest /usr/src/googletest -DBUILD_GMOCK=ON \
  -Dgtest_disable_pthreads=ON
finished googletest

# --- Qt base: the modules and plugins the program uses. Without direct2d the DirectWrite
# font database cannot link in Qt 6.4.2; two lines keep the windows plugin from using it.
qt=$(folder_of qt6-base)
integration=$qt/src/plugins/platforms/windows/qwindowsintegration.cpp
if ! grep -q 'QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)' "$integration"; then
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$integration"
  [[ "$(grep -c 'QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)' "$integration")" == 2 ]] || {
    echo "the DirectWrite lines of $integration are not as expected" >&2
    exit 1
  }
fi
qt_off=()
for feature in network sql dbus xml testlib printsupport opengl dynamicgl harfbuzz freetype \
  jpeg gif tabletevent direct2d zstd pkg_config system_zlib; do
  qt_off+=("-DFEATURE_$feature=OFF")
done
# Qt's host tools and their CMake packages are Debian's own (qt6-base-dev-tools).
built qtbase || cross_cmake qtbase "$qt" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake" -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_concurrent=ON -DFEATURE_widgets=ON \
  "${qt_off[@]}"
finished qtbase

# --- the archive: the sysroot's own folder, and the folders it was built in, by name
say "packing $(basename -- "$archive")"
grep -rlIZ -- "$sysroot" "$sysroot" | xargs -0 -r sed -i "s|$sysroot|@QEVRA_WIN64_SYSROOT@|g"
grep -rlIZ -- "$sources" "$sysroot" | xargs -0 -r sed -i "s|$sources|@QEVRA_WIN64_SOURCES@|g"
grep -rlIZ -- "$builds" "$sysroot" | xargs -0 -r sed -i "s|$builds|@QEVRA_WIN64_BUILD@|g"
grep -rlIZ -- "$toolchain" "$sysroot" | xargs -0 -r sed -i "s|$toolchain|@QEVRA_WIN64_TOOLCHAIN@|g"
tar -cJf "$archive" -C "$(dirname -- "$sysroot")" "$(basename -- "$sysroot")"
say "wrote $archive"
