#!/usr/bin/env bash
# The Windows build, tested under Wine:
#
#   scripts/windows/test.sh SYSROOT_ARCHIVE
#
# cross-builds the program and the non-UI tests (scripts/windows/build.sh, which also packs
# the zip and the installer into build-win64/out), runs every non-UI test under Wine with a
# Japanese locale (the ANSI code page is then 932, as on a Japanese Windows), and starts
# the program from the unpacked zip in a fresh folder under Wine on Xvfb: the main menu must
# appear, with the first-start notice of the key file, and conf/tt.hed must hold a
# 14-digit stamp. Exits non-zero when anything fails. Needs root for locale-gen once.
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 SYSROOT_ARCHIVE" >&2
  exit 2
fi
archive=$(readlink -f -- "$1")
cd "$(dirname "$0")/../.."
root=$PWD
build=$(readlink -m -- "${QEVRA_WIN64_BUILD:-build-win64}")
out=$build/out
version=$(sed -n 's/^project(qevra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
triple=x86_64-w64-mingw32

say() { printf 'windows test: %s\n' "$*"; }

# --- a Japanese locale: Wine takes its code page from it
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  say "generating the ja_JP.UTF-8 locale"
  sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi

QEVRA_WIN64_BUILD=$build bash scripts/windows/build.sh "$archive" "$out"

# --- Wine in a prefix of its own
work=$(mktemp -d)
logs=$work/logs
mkdir -p "$logs"
cleanup() {
  [[ -n "${wine_server_started:-}" ]] && WINEPREFIX=$work/prefix wineserver -k 2>/dev/null
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null
  rm -rf -- "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES='mscoree,mshtml='
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(windows_path "$build/sysroot/bin");$(windows_path "/usr/lib/gcc/$triple/12-posix");$(windows_path "/usr/$triple/lib")"
say "making a Wine prefix"
wine_server_started=1
wine wineboot -i >"$logs/wineboot.log" 2>&1
# Windows's Japanese fonts are not there: Noto Sans CJK JP (fonts-noto-cjk) stands in.
for font in "MS Gothic" "MS UI Gothic" "MS PGothic" "Meiryo" "Meiryo UI" "Yu Gothic" "Yu Gothic UI"; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d "Noto Sans CJK JP" /f \
    >>"$logs/wineboot.log" 2>&1
done

broken=0

# --- the non-UI tests, two at a time
say "running the non-UI tests under Wine"
tests=(cipher_test core_test formats_test jobs_test)
run_test() {
  if wine "$build/obj/tests/$1.exe" --gtest_brief=1 >"$logs/$1.log" 2>&1; then
    echo "$1: $(grep -E '^\[  PASSED  \]' "$logs/$1.log")"
  else
    echo "$1 FAILED:"
    cat "$logs/$1.log"
    return 1
  fi
}
pids=()
for t in "${tests[@]}"; do
  run_test "$t" &
  pids+=($!)
  if ((${#pids[@]} == 2)); then
    wait "${pids[0]}" || broken=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || broken=1; done
# The fuzz targets' seeds and kept regressions, as CTest runs them (through Wine).
if ! ctest --test-dir "$build/obj" -R '^fuzz\.' -j2 --timeout 600 >"$logs/fuzz.log" 2>&1; then
  cat "$logs/fuzz.log"
  broken=1
else
  say "$(grep -E 'tests passed' "$logs/fuzz.log")"
fi

# --- the program from the zip, in a fresh folder, on Xvfb
say "starting qevra.exe under Wine on Xvfb"
source tests/e2e/x_session.sh  # its check counts into $passed and $failed
start_display
unpacked=$work/unpacked
mkdir -p "$unpacked"
unzip -q "$out/qevra-$version-win64.zip" -d "$unpacked"
app=$unpacked/qevra-$version-win64
check "the zip has no key file" test ! -e "$app/conf/tt.hed"
# The first start shows the menu and, above it, the notice of the new key file.
if launch qevra "鍵ファイル" "$app" wine "$app/qevra.exe"; then
  check "the main menu is shown" wait_window Qevra 30 >/dev/null
  check "a 14-digit key file is made" grep -Eqx '[0-9]{14}' "$app/conf/tt.hed"
  check "the key file has no line end" test "$(stat -c %s "$app/conf/tt.hed")" = 14
  shots=$build/screens
  mkdir -p "$shots"
  shot first-start || true
  # The notice takes the keyboard; its OK closes it and leaves the menu in view.
  xdo key Return
  check "the key notice closes" wait_gone "鍵ファイル"
  # Each tool button shows its colour (the Windows styles would draw them all alike).
  check "the menu can be looked at" x_client import -window root "$logs/menu.png"
  menu=$(xdotool search --onlyvisible --name '^Qevra$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$menu")"  # X and Y of the menu
  near() {  # near RRGGBB RRGGBB: each channel within 40 (Fusion shades a button's face)
    local i d
    [[ $1 =~ ^[0-9A-Fa-f]{6}$ ]] || { echo "no colour: $1" >&2; return 1; }
    for i in 0 2 4; do
      d=$((16#${1:i:2} - 16#${2:i:2}))
      ((d < 40 && d > -40)) || { echo "colour $1, wanted $2" >&2; return 1; }
    done
  }
  button_colour() {  # the colour at x, y of the menu, as RRGGBB
    convert "$logs/menu.png" -format "%[hex:p{$((X + $1)),$((Y + $2))}]" info: | cut -c1-6
  }
  # Points low on each face: Fusion lightens a button towards its top.
  for button in "ファイルを選ぶ (encrypt) 160 200 FFFF99" "キーボードから入力 160 400 98FB98" \
    "ファイルを選ぶ (decrypt) 490 215 FFEEFF" "操作方法 70 52 EAD9EF" "終了 630 428 D7EEFF"; do
    read -r -a b <<<"$button"
    n=${#b[@]}
    check "the button ${b[*]:0:n-3} is ${b[n-1]}" \
      near "$(button_colour "${b[n-3]}" "${b[n-2]}")" "${b[n-1]}"
  done
  shot menu || true
  kill "$launched" 2>/dev/null || true
  wait "$launched" 2>/dev/null || true
  check "the program ends" wait_gone Qevra
else
  broken=1
fi

# --- the installer. NSIS makes 32-bit installers, which Debian's 64-bit-only Wine cannot
# start; it is checked as far as it can be here: built, and holding the program.
check "the installer is built" test -s "$out/qevra-$version-setup.exe"
check "the installer is an NSIS installer" \
  sh -c "file -b '$out/qevra-$version-setup.exe' | grep -q Nullsoft"

if ((broken || failed > 0)); then
  say "FAILED"
  exit 1
fi
say "passed; $out/qevra-$version-win64.zip and $out/qevra-$version-setup.exe"
