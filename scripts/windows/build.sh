#!/usr/bin/env bash
# Cross-builds Qevra for 64-bit Windows with mingw-w64 and packs it.
#
#   scripts/windows/build.sh SYSROOT_ARCHIVE OUTDIR
#
# Unpacks the sysroot archive into the build folder
# and points its files at where it now lies, builds the program and the non-UI tests, and
# writes OUTDIR/qevra-<version>-win64.zip and OUTDIR/qevra-<version>-setup.exe.
#
#   QEVRA_WIN64_BUILD   build folder (default build-win64 in the source tree); the unpacked
#                       sysroot is kept there and reused while the archive is unchanged
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 SYSROOT_ARCHIVE OUTDIR" >&2
  exit 2
fi
archive=$(readlink -f -- "$1")
mkdir -p -- "$2"
outdir=$(readlink -f -- "$2")
cd "$(dirname "$0")/../.."
source=$PWD
build=$(readlink -m -- "${QEVRA_WIN64_BUILD:-build-win64}")
version=$(sed -n 's/^project(qevra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
triple=x86_64-w64-mingw32

say() { printf 'windows build: %s\n' "$*"; }

# --- the sysroot, unpacked once per archive
sysroot=$build/sysroot
stamp="$(stat -c '%s %Y' -- "$archive") $archive"
if [[ ! -f $build/sysroot.stamp || "$(cat "$build/sysroot.stamp")" != "$stamp" ]]; then
  say "unpacking $(basename -- "$archive")"
  rm -rf -- "$sysroot" "$build/sysroot.stamp"
  mkdir -p -- "$sysroot"
  tar -xJf "$archive" -C "$sysroot" --strip-components=1
  # Text files name the folder the sysroot was made in by a placeholder.
  grep -rlIZ '@QEVRA_WIN64_SYSROOT@' -- "$sysroot" |
    xargs -0 -r sed -i "s|@QEVRA_WIN64_SYSROOT@|$sysroot|g"
  printf '%s\n' "$stamp" >"$build/sysroot.stamp"
fi

# --- the cross build
say "building in $build/obj"
cmake -S "$source" -B "$build/obj" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.toolchain.cmake" \
  -DQEVRA_WIN64_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DQEVRA_WERROR=ON \
  -DCMAKE_CXX_FLAGS=-Wno-restrict >/dev/null  # GCC 12 at -O3 warns wrongly inside std::string
cmake --build "$build/obj" -j"$(nproc)"

# --- what a Windows user gets: the program and qevra-cli, the DLLs they load, Qt's plugins and texts
stage=$build/stage/qevra-$version-win64
rm -rf -- "$build/stage"
mkdir -p -- "$stage"/{platforms,styles,imageformats,translations,conf}
cp -- "$build/obj/ui/qevra.exe" "$build/obj/cli/qevra-cli.exe" "$stage/"
cp -- "$sysroot/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp -- "$sysroot/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp -- "$sysroot/plugins/imageformats/qico.dll" "$stage/imageformats/"
cp -- /usr/share/qt6/translations/qtbase_ja.qm "$stage/translations/"
cp -- conf/favicon.ico conf/readme.txt conf/texteditor.txt "$stage/conf/"
cp -- packaging/windows/qt.conf "$stage/"

# Every DLL that the program and the plugins name, found in the sysroot or the mingw
# runtime, and what those name in turn; Windows's own DLLs are left to Windows.
dll_folders=("$sysroot/bin" "/usr/lib/gcc/$triple/12-posix" "/usr/$triple/lib")
bundle_dlls() {
  local pending=("$@") file name folder
  while ((${#pending[@]})); do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    while read -r name; do
      [[ -e "$stage/$name" ]] && continue
      for folder in "${dll_folders[@]}"; do
        if [[ -f "$folder/$name" ]]; then
          cp -- "$folder/$name" "$stage/"
          pending+=("$stage/$name")
          break
        fi
      done
    done < <("$triple-objdump" -p -- "$file" | sed -n 's/^\s*DLL Name: //p')
  done
}
bundle_dlls "$stage/qevra.exe" "$stage/qevra-cli.exe" "$stage"/{platforms,styles,imageformats}/*.dll
"$triple-strip" --strip-unneeded -- "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

# --- the zip
zip_file=$outdir/qevra-$version-win64.zip
rm -f -- "$zip_file"
(cd "$build/stage" && zip -qr -X "$zip_file" "qevra-$version-win64")
say "wrote $zip_file"

# --- the installer
setup_file=$outdir/qevra-$version-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
  -DOUTFILE="$setup_file" packaging/windows/qevra.nsi
say "wrote $setup_file"
