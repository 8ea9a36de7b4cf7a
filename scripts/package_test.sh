#!/usr/bin/env bash
# Builds the Debian package in build-package, installs it with apt-get, checks what it
# installed, starts the installed program once the way the desktop entry does (through
# qevra-launch, under Xvfb, with a temporary HOME), opens files in it as the desktop does
# (gio launch of the desktop entry, and the command lines of KDE's service menu), and
# removes the package again. A qevra package that is installed already is removed first.
# Needs root or sudo, Xvfb, xdotool and gio; desktop-file-validate is used when it is
# there. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

build="build-package"
sudo_cmd=()
if ((EUID != 0)); then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

step() { printf '\n=== package: %s\n' "$*"; }
fail() {
  printf 'package_test: FAIL: %s\n' "$*" >&2
  exit 1
}
installed() { [[ "$(dpkg-query -W -f='${Status}' qevra 2>/dev/null || true)" == "install ok installed" ]]; }

tmp=$(mktemp -d)
xvfb=
program_pid=
we_installed=0
cleanup() {
  set +e
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  if ((we_installed)) && installed; then
    "${sudo_cmd[@]}" apt-get remove -y -qq qevra >/dev/null
  fi
  rm -rf -- "$tmp"
}
trap cleanup EXIT

step "build and cpack"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQEVRA_BUILD_UI=ON -DQEVRA_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f -- "$build"/qevra_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || {
  cat "$tmp/cpack.log"
  fail "cpack failed"
}
shopt -s nullglob
debs=("$build"/qevra_*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "expected one qevra_*.deb in $build, found ${#debs[@]}"
deb=${debs[0]}

version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$(basename "$deb")" == "qevra_${version}_${arch}.deb" ]] || fail "file name $deb"
[[ "$arch" == "$(dpkg --print-architecture)" ]] || fail "architecture $arch"
[[ "$(dpkg-deb -f "$deb" Section)" == utils ]] || fail "section"
[[ "$depends" == *libqt6widgets6* ]] || fail "Depends lacks the Qt libraries: $depends"
[[ "$depends" == *fonts-noto-cjk* ]] || fail "Depends lacks a Japanese font: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ "$recommends" == *fcitx5-frontend-qt6* ]] ||
  fail "Recommends lacks the fcitx5 input method module: $recommends"
if dpkg-deb -c "$deb" | grep -Eq '(tt|dpath)\.hed'; then
  fail "the package holds a key stamp or initial folder file"
fi
if dpkg-deb -c "$deb" | grep -Eq '(mimeapps|defaults)\.list'; then
  fail "the package makes Qevra the default application of a file type"
fi
echo "$(basename "$deb"): Depends: $depends"

step "install"
if installed; then
  "${sudo_cmd[@]}" apt-get remove -y -qq qevra >/dev/null
fi
we_installed=1
# Without the recommended input method module: the test checks the field, not fcitx5.
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "./$deb" >"$tmp/apt.log" 2>&1 || {
  cat "$tmp/apt.log"
  fail "apt-get install failed"
}
installed || fail "dpkg does not list qevra as installed"

listing=$(dpkg -L qevra)
desktop=/usr/share/applications/qevra.desktop
service_menu=/usr/share/kio/servicemenus/qevra.desktop
for path in /usr/bin/qevra /usr/bin/qevra-launch /usr/bin/qevra-cli "$desktop" "$service_menu" \
  /usr/share/icons/hicolor/48x48/apps/qevra.png /usr/share/icons/hicolor/256x256/apps/qevra.png \
  /usr/share/qevra/conf/favicon.ico /usr/share/qevra/conf/readme.txt \
  /usr/share/qevra/conf/texteditor.txt; do
  grep -qxF -- "$path" <<<"$listing" || fail "dpkg -L qevra lacks $path"
  [[ -f "$path" ]] || fail "$path is not installed"
done
[[ -x /usr/bin/qevra-launch ]] || fail "qevra-launch is not executable"
[[ -x /usr/bin/qevra-cli ]] || fail "qevra-cli is not executable"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
else
  echo "desktop-file-validate not found; the desktop entry is not validated"
fi

# The types the entries open are those of the source tree's entries, which the test
# kind_lists_test checks against the table of kinds.
for entry in "$desktop packaging/qevra.desktop" "$service_menu packaging/qevra-servicemenu.desktop"; do
  read -r installed_entry source_entry <<<"$entry"
  installed_types=$(sed -n 's/^MimeType=//p' "$installed_entry")
  source_types=$(sed -n 's/^MimeType=//p' "$source_entry")
  [[ -n "$source_types" && "$installed_types" == "$source_types" ]] ||
    fail "$installed_entry opens '$installed_types', not the kinds' '$source_types'"
done
for action in encrypt decrypt; do
  grep -qx "\[Desktop Action $action\]" "$service_menu" || fail "the service menu lacks $action"
done
grep -qx 'Name=Qevraで暗号化' "$service_menu" || fail "the service menu lacks Qevraで暗号化"
grep -qx 'Name=Qevraで復号化' "$service_menu" || fail "the service menu lacks Qevraで復号化"

step "start the installed program through its desktop entry under Xvfb"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ "$exec_line" == "qevra-launch %F" ]] || fail "the desktop entry runs '$exec_line'"
command=qevra-launch  # with no files, %F stands for nothing
home="$tmp/home of user"
mkdir -p -- "$home"
folder="$home/.local/share/qevra"

logs=$tmp
# shellcheck source=tests/e2e/x_session.sh
source tests/e2e/x_session.sh
start_display
# launch starts the program again when the X server refused it, and only then.
launch program Qevra / env -u XDG_DATA_HOME -u QT_QPA_PLATFORM -u QEVRA_SHARE_DIR \
  -u QEVRA_PROGRAM HOME="$home" PATH="/usr/bin:/bin" "$command" ||
  fail "the installed program did not show its window"
program_pid=$launched
[[ "$(readlink "/proc/$program_pid/exe")" == /usr/bin/qevra ]] ||
  fail "the window's process is $(readlink "/proc/$program_pid/exe"), not /usr/bin/qevra"
[[ "$(readlink "/proc/$program_pid/cwd")" == "$folder" ]] ||
  fail "qevra runs in $(readlink "/proc/$program_pid/cwd"), not in $folder"
[[ -f "$folder/conf/tt.hed" ]] || fail "no key stamp in $folder/conf"
grep -Eqx '[0-9]{14}' "$folder/conf/tt.hed" || fail "the key stamp is '$(cat "$folder/conf/tt.hed")'"
cmp -s /usr/share/qevra/conf/readme.txt "$folder/conf/readme.txt" || fail "readme.txt not copied"

step "open files from the file manager in the running program"
files="$tmp/書類 フォルダ"
mkdir -p -- "$files"
printf 'a\n' >"$files/a.txt"
printf 'b,c\n' >"$files/b.csv"
printf '1\n' >"$files/an_c_2024-01-02_03-04-05.txt"
as_user=(env -u XDG_DATA_HOME -u QT_QPA_PLATFORM -u QEVRA_SHARE_DIR -u QEVRA_PROGRAM
  HOME="$home" PATH="/usr/bin:/bin")
# count_windows <title>: how many visible windows have exactly that title, and how many of
# them are the running program's ("<all> <ours>").
count_windows() {
  local id all=0 ours=0
  for id in $(xdo search --onlyvisible --name "^$1\$" 2>/dev/null); do
    all=$((all + 1))
    [[ "$(xdo getwindowpid "$id")" == "$program_pid" ]] && ours=$((ours + 1))
  done
  echo "$all $ours"
}
# wait_count <title> <count>: waits until that many windows have the title, all of them
# the running program's.
wait_count() {
  for _ in $(seq 100); do
    [[ "$(count_windows "$1")" == "$2 $2" ]] && return 0
    sleep 0.1
  done
  fail "$2 windows '$1' of process $program_pid expected; shown (all, its): $(count_windows "$1")"
}
(cd "$files" && "${as_user[@]}" gio launch "$desktop" a.txt "$files/b.csv") >"$tmp/gio.log" 2>&1 ||
  fail "gio launch failed: $(cat "$tmp/gio.log")"
wait_count 暗号化 1
# The service menu's entries, their %F given the selected files as Dolphin gives them.
service_command() {
  local action=$1 word
  shift
  for word in $(sed -n "/^\[Desktop Action $action\]/,/^\[/s/^Exec=//p" "$service_menu"); do
    if [[ "$word" == %F ]]; then printf '%s\0' "$@"; else printf '%s\0' "$word"; fi
  done
}
mapfile -d '' encrypt_command < <(service_command encrypt "$files/a.txt" "$files/b.csv")
"${as_user[@]}" "${encrypt_command[@]}" || fail "「Qevraで暗号化」 ended with status $?"
wait_count 暗号化 2
mapfile -d '' decrypt_command < <(service_command decrypt "$files/an_c_2024-01-02_03-04-05.txt")
"${as_user[@]}" "${decrypt_command[@]}" || fail "「Qevraで復号化」 ended with status $?"
wait_count 復号化 1
sleep 1  # a second menu, had a start not handed its files over, would be up by now
[[ "$(count_windows Qevra)" == "1 1" ]] || fail "menus shown (all, the program's): $(count_windows Qevra)"
[[ "$(count_windows 暗号化)" == "2 2" ]] || fail "encryption tools: $(count_windows 暗号化)"
[[ "$(find "$files" -mindepth 1 | wc -l)" == 3 ]] || fail "something ran: $(ls -A -- "$files")"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=

step "the installed qevra-cli uses the windows' key"
key_line=$("${as_user[@]}" qevra-cli key | head -n 1) || fail "qevra-cli key ended with status $?"
[[ "$key_line" == "$folder/conf/tt.hed" ]] || fail "qevra-cli key names '$key_line'"
cli_files="$tmp/コマンド 書類"
mkdir -p -- "$cli_files"
printf '\xef\xbb\xbf見積書\n' >"$cli_files/見積 書.txt"
(cd "$cli_files" && "${as_user[@]}" qevra-cli encrypt --json '見積 書.txt' >"$tmp/cli.json" 2>"$tmp/cli.err") ||
  fail "qevra-cli encrypt ended with status $?: $(cat "$tmp/cli.err")"
grep -q '"outcome":"done"' "$tmp/cli.json" || fail "qevra-cli encrypt said $(cat "$tmp/cli.json")"
an_files=("$cli_files"/an_*.txt)
((${#an_files[@]} == 1)) || fail "qevra-cli wrote $(ls -A -- "$cli_files")"
(cd "$cli_files" && "${as_user[@]}" qevra-cli decrypt -- "$(basename "${an_files[0]}")" >/dev/null 2>&1) ||
  fail "qevra-cli decrypt ended with status $?"
fu_files=("$cli_files"/fu_*.txt)
# The byte-order mark is the text's first character, and comes back with it.
[[ "$(cat "${fu_files[0]}")" == $'\xef\xbb\xbf'見積書 ]] || fail "qevra-cli decrypted '$(cat "${fu_files[0]}")'"
# A user who never started the windows: no key, nothing made, until key --create.
new_home="$tmp/new user"
mkdir -p -- "$new_home"
as_new_user=(env -u XDG_DATA_HOME HOME="$new_home" PATH="/usr/bin:/bin")
status=0
(cd "$cli_files" && "${as_new_user[@]}" qevra-cli encrypt '見積 書.txt' >/dev/null 2>&1) || status=$?
((status == 2)) || fail "qevra-cli without a key ended with status $status"
[[ ! -e "$new_home/.local/share/qevra" ]] || fail "qevra-cli without a key made its folder"
(umask 022 && "${as_new_user[@]}" qevra-cli key --create >/dev/null) || fail "qevra-cli key --create failed"
[[ "$(stat -c %a "$new_home/.local/share/qevra")" == 700 ]] || fail "the new user's folder is not 0700"
[[ "$(stat -c %a "$new_home/.local/share/qevra/conf/tt.hed")" == 600 ]] || fail "the new key is not 0600"

step "remove"
cp -- "$folder/conf/tt.hed" "$tmp/tt.saved"
"${sudo_cmd[@]}" apt-get remove -y -qq qevra >/dev/null
we_installed=0
! installed || fail "qevra is still installed"
[[ ! -e /usr/bin/qevra ]] || fail "/usr/bin/qevra is left after removal"
[[ ! -e /usr/bin/qevra-cli ]] || fail "/usr/bin/qevra-cli is left after removal"
cmp -s "$tmp/tt.saved" "$folder/conf/tt.hed" || fail "removing the package touched the user's key stamp"

echo "package: all checks passed"
