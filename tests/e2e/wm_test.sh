#!/usr/bin/env bash
# Window-manager test of the real program: starts the built `qevra` under Xvfb with
# openbox, in a temporary working folder with a known key file, and checks what only a
# real X server and window manager show:
#   - a batch result that comes while the user types in the text-entry window does not
#     take the keyboard: no keystroke is lost, the result window stays and is not focused;
#   - the exit question and the file dialog are stacked above an open tool window kept on
#     top, and Qt's own texts are Japanese (the file dialog's title).
# Screenshots go to <build>/wm-screens/.
#
#   tests/e2e/wm_test.sh <path to qevra> [screenshot folder]
set -euo pipefail

program=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/e2e/x_session.sh
source "$repo/tests/e2e/x_session.sh"
shots=$(realpath -m "${2:-$(dirname "$program")/../wm-screens}")
mkdir -p "$shots"

work=$(mktemp -d)
logs="$work/logs"
mkdir -p "$logs"
data="$work/data"
mkdir -p "$work/conf" "$data"
cp "$repo"/conf/favicon.ico "$repo"/conf/readme.txt "$repo"/conf/texteditor.txt "$work/conf/"
printf '20240102030405' >"$work/conf/tt.hed"
printf '%s' "$data" >"$work/conf/dpath.hed"

cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
  [[ -n "${wm:-}" ]] && kill "$wm" 2>/dev/null || true
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- a display with a window manager ---------------------------------------------------
start_display
# openbox manages the display once it announces activation, which the test relies on
# (and the stacking list with it).
manages_windows() { xprop -root _NET_SUPPORTED | grep -q _NET_ACTIVE_WINDOW; }
start_window_manager() {
  start_client openbox manages_windows -- "$work" openbox --sm-disable && wm=$launched
}
unset QT_QPA_PLATFORM
set +e
check "openbox manages the display" start_window_manager

focused() { xdotool getwindowfocus 2>/dev/null; }
# The windows from the bottom of the stack to the top, in decimal.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' |
    tr ' ' '\n' | while read -r w; do [[ -n "$w" ]] && printf '%d\n' "$w"; done
}
# True when window $1 lies above window $2 in the stack.
above() {
  local order a b
  order=$(stacking)
  a=$(grep -nx "$1" <<<"$order" | cut -d: -f1)
  b=$(grep -nx "$2" <<<"$order" | cut -d: -f1)
  [[ -n "$a" && -n "$b" ]] && ((a > b))
}
count() { find "$1" -maxdepth 1 -name "$2" | wc -l; }

# Starts the program; starts it again only when the X server refused it.
start_program() {
  launch qevra Qevra "$work" "$program" || return 1
  app=$launched
  menu=$(wait_window Qevra)
}

# Clicks at (x, y) inside the window $1, below its title bar: the window manager's frame
# lies around the positions the program computes.
click_in() {
  xdo mousemove --sync --window "$1" "$2" "$3" click 1
  sleep 0.3
}
menu_button() { click_in "$menu" $(($1 + 60)) $(($2 + 25)); }

# A batch of files to encrypt, started just before the user turns to the entry window.
# It begins with files that take a while: 200 MB each (sparse, so they take no disk), read
# to their end before they fail as too long, so the result comes while the user types.
slow=20
for i in $(seq -w 1 $slow); do
  truncate -s 200M "$data/a_slow$i.txt"
done
files=80  # with the slow ones, the 100 one selection may hold
for i in $(seq -w 1 $files); do
  head -c 2000 /dev/zero | tr '\0' 'x' >"$data/f$i.txt"
done

check "the program starts" start_program

# --- a batch result while the user types elsewhere ---------------------------------------
menu_button 60 140
dialog=$(wait_window '開く')
check "the file dialog opens, titled in Japanese" test -n "$dialog"
sleep 0.3
names=$(cd "$data" && for f in a_slow*.txt f*.txt; do printf '"%s" ' "$f"; done)
xdo type --delay 2 -- "$names"
xdo key Return
tool=$(wait_window '暗号化')
check "the batch encryption tool opens" test -n "$tool"

# The entry window opens over the menu, beside the tool window kept on top.
menu_button 60 340
entry=$(wait_window 'テキストから暗号化')
check "the text-entry window opens" test -n "$entry"
click_in "$entry" 425 25  # the name entry
xdo type --delay 40 -- 'wm'
sleep 0.3
# Back to the tool window, whose run button has the focus: Return runs it, and at once
# the user turns to the text box of the entry window and types on.
xdo windowactivate --sync "$tool"
xdo key Return
xdo mousemove --sync --window "$entry" 80 $((height / 2 - 60)) click 1
started_before_end=$(( $(count "$data" 'ge_*') < files ))
typed=''
xdo type --delay 20 -- 'typing '
typed+='typing '
# The text must stay within the 2000 characters one entry may hold, however long the batch
# takes: once it is near that, the user types a letter and takes it back, which leaves the
# text as it is, while a lost key of either kind changes it.
budget=1800
typing_end=$((SECONDS + 90))
for ((i = 0; SECONDS < typing_end; i++)); do
  if ((${#typed} < budget)); then
    xdo type --delay 0 -- "w$((i % 10)) "
    typed+="w$((i % 10)) "
    ((i % 50 == 49)) && xdo key Return && typed+=$'\n'
  else
    xdo key --delay 0 x BackSpace
  fi
  if (($(count "$data" 'ge_*') >= files)); then
    break
  fi
done
echo "typed for $i rounds during the batch, ${#typed} characters kept"
# On through the moment the result is shown.
for word in 'after ' 'the ' 'end ' 'of ' 'the ' 'run ' 'and ' 'on'; do
  xdo type --delay 40 -- "$word"
  typed+=$word
  sleep 0.2
done
xdo key Return
typed+=$'\n'
sleep 0.5
shot typing_during_result
# A fast machine may end the batch before the typing begins; the window tests on Qt's
# offscreen platform cover that order deterministically.
((started_before_end)) || echo "note: the batch ended before the typing began"
check "the batch wrote every file" test "$(count "$data" 'an_*')" = "$files"
check "the result window is still open" xdo getwindowname "$tool"
check "the text-entry window keeps the keyboard" test "$(focused)" = "$entry"
check "the result window is above the text-entry window" above "$tool" "$entry"
click_in "$entry" $((850 - 40)) 25  # "暗号化"
check "the typed text is written" test "$(count "$work" 'ge_wm_*')" = 1
check "no keystroke was lost" python3 - "$work" "$typed" <<'PY'
import glob, os, sys
work, typed = sys.argv[1], sys.argv[2]
got = open(glob.glob(os.path.join(work, 'ge_wm_*'))[0], encoding='utf-8').read()
if got != typed + '\n':
    print(f'  typed {typed!r}\n  got   {got!r}', file=sys.stderr)
    sys.exit(1)
PY
result=$(wait_window '暗号化')
# Close the text-entry result; the batch result window stays open, kept on top.
for id in $(xdotool search --onlyvisible --name '^暗号化$'); do
  [[ "$id" != "$tool" ]] && xdo windowclose "$id"
done
sleep 0.3

# --- questions and dialogs above the tool window ----------------------------------------
menu_button 600 400  # "終了"
question=$(wait_window '確認')
check "the exit question opens" test -n "$question"
sleep 0.5
shot exit_question
check "the exit question lies above the tool window" above "$question" "$tool"
xdotool key --window "$question" alt+n 2>/dev/null || xdo key alt+n
sleep 0.5
check "no keeps the program going" kill -0 "$app"

menu_button 60 140  # the batch encryption tool's file dialog
dialog=$(wait_window '開く')
check "the file dialog opens again" test -n "$dialog"
sleep 0.5
shot file_dialog
check "the file dialog lies above the tool window" above "$dialog" "$tool"
xdo key Escape
sleep 0.5

menu_button 600 400
question=$(wait_window '確認')
xdo key alt+y
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
check "a confirmed exit ends the program" bash -c "! kill -0 $app 2>/dev/null"

echo "screenshots: $shots"
echo "$passed passed, $failed failed"
((failed == 0))
