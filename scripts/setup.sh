#!/usr/bin/env bash
# Installs every Debian package Qevra needs to build, test and run.
# Safe to run again: it asks apt only for what dpkg says is missing or too old.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config ninja-build
  # libraries
  qt6-base-dev libicu-dev libzip-dev libexpat1-dev zlib1g-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # running and looking at the windows: a Japanese font, Qt's own Japanese texts, a virtual
  # X server, and the clipboard reader of the end-to-end test
  fonts-noto-cjk qt6-translations-l10n xvfb xdotool x11-utils x11-xserver-utils xclip imagemagick
  # the window tests: a window manager, a session bus and a Japanese input method
  openbox dbus-daemon ibus ibus-mozc
  # the screen-reader test: the accessibility bus and its Python client (Debian's python3);
  # the Wayland test: GNOME's compositor, its X server, and Qt's Wayland plugin, with which
  # Qt would run as a native Wayland client if the program did not choose X11
  at-spi2-core python3-pyatspi mutter xwayland qt6-wayland
  # packaging, and opening files through the desktop entry as the desktop does (gio)
  dpkg-dev file desktop-file-utils libglib2.0-bin
  # checks: formatting, and the end-to-end test's file checks
  clang-format python3
  # the office programs that open what the program writes, and save an_ files again as a
  # recipient would; office scripts' own writers of workbooks and documents (Debian's
  # python3, run as /usr/bin/python3)
  libreoffice-calc-nogui libreoffice-writer-nogui libreoffice-impress-nogui
  python3-openpyxl python3-pil python3-docx
)

# pptxgenjs (npm) writes presentations as office scripts do. A machine may carry its own
# Node.js, which Debian's npm package conflicts with: Debian's come only when there is no npm.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

# The Windows build and its tests (scripts/windows/test.sh): the mingw-w64 cross compiler,
# Wine to run what it builds, NSIS for the installer, zip, and the locales whose ja_JP.UTF-8
# gives Wine code page 932. Wine is large: these come only where the Windows step can run,
# with the sysroot archive at hand.
windows_sysroot=${QEVRA_WIN64_SYSROOT:-$(dirname "$0")/../../shared/win64/qevra-win64-sysroot.tar.xz}
if [[ -f "$windows_sysroot" ]]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis zip unzip
             locales)
fi

# Packages that must be at least this version: expat before 2.5.0-1+deb12u2 scans an
# unfinished token again on every piece it is fed (the Word reader is linear either way).
declare -A minimum=(
  [libexpat1]=2.5.0-1+deb12u2
  [libexpat1-dev]=2.5.0-1+deb12u2
)

names=("${packages[@]}")
for p in "${!minimum[@]}"; do
  [[ " ${packages[*]} " == *" $p "* ]] || names+=("$p")
done

missing=()
for p in "${names[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$p")
  elif [[ -n "${minimum[$p]:-}" ]]; then
    version=$(dpkg-query -W -f='${Version}' "$p")
    dpkg --compare-versions "$version" ge "${minimum[$p]}" || missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if ((EUID != 0)); then
  sudo_cmd=(sudo)
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
