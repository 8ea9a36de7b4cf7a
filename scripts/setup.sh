#!/usr/bin/env bash
# Installs every Debian package Qevra needs to build, test and run.
# Safe to run again: it asks apt only for what dpkg says is missing.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config ninja-build
  # libraries
  qt6-base-dev libicu-dev libzip-dev libexpat1-dev libcsv-dev zlib1g-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # running and looking at the windows: a Japanese font, Qt's own Japanese texts, and a
  # virtual X server with a window manager for the window tests
  fonts-noto-cjk qt6-translations-l10n xvfb xdotool x11-utils imagemagick openbox
  # packaging
  dpkg-dev file desktop-file-utils
  # checks: formatting, and the end-to-end test's file checks
  clang-format python3
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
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
