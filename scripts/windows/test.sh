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
# 14-digit stamp. Then the installer: installed silently, the program started through its
# 「送る」 shortcut with two files, an update, and the uninstaller, which must leave the
# user's key file. Exits non-zero when anything fails. Needs root for locale-gen once.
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

# --- qevra-cli.exe from the zip on a Japanese file name, with the key the windows made:
# the arguments arrive as UTF-16, the JSON it writes into a file is UTF-8, and the file
# decrypts back with CR LF line ends (its byte-order mark, the text's first character, too)
say "running qevra-cli.exe on a Japanese file name"
cli_files="$work/コマンド 書類"
mkdir -p "$cli_files/conf"
if [[ -f "$app/conf/tt.hed" ]]; then
  cp -- "$app/conf/tt.hed" "$cli_files/conf/"
  printf '\xef\xbb\xbf見積書\n' >"$cli_files/見積書.txt"
  cli() { (cd "$cli_files" && wine "$app/qevra-cli.exe" "$@"); }
  check "qevra-cli.exe key finds the key" cli key >"$logs/cli-key.log" 2>&1
  check "qevra-cli.exe encrypts 見積書.txt" cli encrypt --json 見積書.txt >"$logs/cli.json" 2>"$logs/cli.err"
  check "its JSON names 見積書.txt in UTF-8" grep -qF '"path":"見積書.txt","outcome":"done"' "$logs/cli.json"
  an_file=$(cd "$cli_files" && ls an_見積書_*.txt 2>/dev/null | head -n 1)
  check "the an_ file is there" test -n "$an_file"
  check "qevra-cli.exe decrypts it" cli decrypt -- "$an_file" >"$logs/cli-decrypt.log" 2>&1
  fu_file=$(cd "$cli_files" && ls fu_見積書_*.txt 2>/dev/null | head -n 1)
  check "the fu_ file holds the text with CR LF" \
    test "$(od -An -tx1 "$cli_files/$fu_file" 2>/dev/null | tr -d ' \n')" = "$(printf '\xef\xbb\xbf見積書\r\n' | od -An -tx1 | tr -d ' \n')"
  status=0
  cli encrypt 見積書.txt -C "$work" >/dev/null 2>&1 || status=$?
  check "qevra-cli.exe without a key ends with status 2" test "$status" = 2
else
  echo "FAILED: no key file to run qevra-cli.exe with" >&2
  broken=1
fi

# --- the installer, run silently as an administrator would, then the program it installs
# started through its 「送る」 (SendTo) shortcut with two files, as Explorer starts it
say "installing, starting from 「送る」, updating and uninstalling"
setup="$out/qevra-$version-setup.exe"
files=$work/files
mkdir -p "$files"
printf 'こんにちは\r\n' >"$files/a.txt"
printf 'a,b\r\n' >"$files/b.csv"
unix_of() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
installed=$(unix_of '%ProgramFiles%')/Qevra
roaming=$(unix_of '%APPDATA%')
start_menu="$(unix_of '%ProgramData%')/Microsoft/Windows/Start Menu/Programs/Qevra.lnk"
send_to=$roaming/Microsoft/Windows/SendTo/Qevra.lnk
listed() { wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Qevra' >/dev/null 2>&1; }
unlisted() { ! listed; }
gone() { for _ in $(seq 100); do [[ ! -e $1 ]] && return 0; sleep 0.3; done; return 1; }
check "the installer runs silently" wine "$setup" /S
check "it installs qevra.exe to Program Files" test -f "$installed/qevra.exe"
check "it installs the Qt plugin and conf/" test -f "$installed/platforms/qwindows.dll" -a \
  -f "$installed/conf/readme.txt"
check "it adds a Start-menu shortcut" test -f "$start_menu"
check "it adds a 「送る」 shortcut" test -f "$send_to"
check "it lists Qevra under the installed programs" listed
# `start` opens the shortcut as Explorer does and returns; the sleep stands for the program
# while it runs.
if launch sendto "鍵ファイル" "$files" bash -c 'wine start /unix "$@" && exec sleep 600' start \
  "$send_to" "$(windows_path "$files/a.txt")" "$(windows_path "$files/b.csv")"; then
  check "the installed program works in %APPDATA%\\Qevra" \
    grep -Eqx '[0-9]{14}' "$roaming/Qevra/conf/tt.hed"
  check "it copies the help texts there" test -f "$roaming/Qevra/conf/texteditor.txt"
  check "Program Files gets no key file" test ! -e "$installed/conf/tt.hed"
  xdo key Return
  check "the key notice closes" wait_gone "鍵ファイル"
  check "the two files open in one encryption tool" wait_window 暗号化 30 >/dev/null
  check "beside the menu" wait_window Qevra 30 >/dev/null
  shot sendto || true
  check "nothing is written before the user asks" \
    test "$(find "$files" -mindepth 1 | wc -l)" = 2
  kill "$launched" 2>/dev/null || true
else
  broken=1
fi
wineserver -k 2>/dev/null || true  # ends the program
cp -- "$roaming/Qevra/conf/tt.hed" "$work/tt.saved" 2>/dev/null || true
check "an update runs silently" wine "$setup" /S
check "an update keeps the key file" cmp -s "$work/tt.saved" "$roaming/Qevra/conf/tt.hed"
check "the installed qevra-cli.exe is there" test -f "$installed/qevra-cli.exe"
# It uses the installed program's key in %APPDATA%\Qevra, wherever it is started.
(cd "$files" && wine "$installed/qevra-cli.exe" key >"$logs/cli-installed.log" 2>&1) || true
check "the installed qevra-cli.exe finds the key in %APPDATA%\\Qevra" \
  grep -q 'Qevra.conf.tt\.hed' "$logs/cli-installed.log"
check "and says it is readable" grep -q '読み込めます' "$logs/cli-installed.log"
# The uninstaller copies itself away and returns at once; the copy does the work.
check "the uninstaller runs silently" wine "$installed/uninstall.exe" /S
check "it removes the program" gone "$installed"  # qevra-cli.exe with it
check "it removes the Start-menu shortcut" gone "$start_menu"
check "it removes the 「送る」 shortcut" gone "$send_to"
check "it removes the installed programs' entry" unlisted
check "it keeps the key file" cmp -s "$work/tt.saved" "$roaming/Qevra/conf/tt.hed"

if ((broken || failed > 0)); then
  say "FAILED"
  exit 1
fi
say "passed; $out/qevra-$version-win64.zip and $out/qevra-$version-setup.exe"
