#!/usr/bin/env bash
# Wayland test of the real program: GNOME's compositor (mutter, headless, one virtual
# monitor) with its XWayland, as in a GNOME Wayland session (XDG_SESSION_TYPE=wayland,
# WAYLAND_DISPLAY and DISPLAY set, Qt's Wayland plugin installed). With no platform chosen
# the program must run through XWayland, where the compositor honours its placement and
# its windows kept on top:
#   - the menu is centred on the screen;
#   - a tool window stays above the menu when the menu is activated again (what a click on
#     it does);
#   - a result that comes while the user is in the menu is on top, without the keyboard;
#   - a platform the user chose (QT_QPA_PLATFORM=wayland) is kept: a native Wayland client.
#
#   tests/e2e/mutter_test.sh <path to qevra>
set -euo pipefail

program=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)

# --- inside the compositor's session: mutter runs this script again with --inside -----
if [[ "${2:-}" == --inside ]]; then
  work=$3
  logs="$work/logs"
  exec >"$logs/inside.log" 2>&1
  data="$work/data"
  # shellcheck source=tests/e2e/x_session.sh
  source "$repo/tests/e2e/x_session.sh"
  width=1280
  height=1024
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  unset QT_QPA_PLATFORM
  export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
  set +e

  # The windows from the bottom of the stack to the top, in decimal.
  stacking() {
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' |
      tr ' ' '\n' | while read -r w; do [[ -n "$w" ]] && printf '%d\n' "$w"; done
  }
  above() {  # above <window> <window>: the first lies higher in the stack
    local order a b
    order=$(stacking)
    a=$(grep -nx "$1" <<<"$order" | cut -d: -f1)
    b=$(grep -nx "$2" <<<"$order" | cut -d: -f1)
    [[ -n "$a" && -n "$b" ]] && ((a > b))
  }
  active() { test "$(xdotool getactivewindow 2>/dev/null)" = "$1"; }
  activate() {
    xdo windowactivate --sync "$1"
    sleep 0.5
  }
  # The top-left corner of the window's frame, which the compositor draws around it: the
  # window's own corner (xwininfo's; xdotool's is off by the frame) less the frame's sides.
  frame_corner() {
    local x y left top
    x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    read -r left _ top _ <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
    echo "$((x - left)) $((y - top))"
  }

  check "the program starts through XWayland" launch qevra Qevra "$work" "$program"
  app=$launched
  if [[ -z "$app" ]]; then
    echo "$failed" >"$work/failed"  # the rest needs its X windows
    exit 0
  fi
  menu=$(wait_window Qevra)
  sleep 1
  corner=$(frame_corner "$menu")
  echo "the menu's frame is at $corner"
  check "the menu is centred" test "$corner" = "$((width / 2 - 350)) $((height / 2 - 250))"

  # Tab to the batch encryption button, open its dialog and cancel it: a tool window.
  activate "$menu"
  xdo key --delay 150 Tab Tab Tab
  xdo key Return
  check "the file dialog opens" test -n "$(wait_window '開く')"
  sleep 0.5
  xdo key Escape
  tool=$(wait_window '暗号化')
  check "the tool window opens" test -n "$tool"
  sleep 0.5
  check "the tool window lies above the menu" above "$tool" "$menu"
  activate "$menu"
  check "the menu takes the keyboard again" active "$menu"
  check "the tool window stays above the menu" above "$tool" "$menu"
  activate "$tool"
  xdo key Return  # its close button
  check "the tool window closes" wait_gone '暗号化'

  # A batch that takes a while; the user goes back to the menu while it runs.
  activate "$menu"
  xdo key Return  # the batch encryption button still has the menu's focus
  check "the file dialog opens again" test -n "$(wait_window '開く')"
  sleep 0.5
  xdo type --delay 10 -- "$(cd "$data" && for f in slow*.txt a.txt; do printf '"%s" ' "$f"; done)"
  xdo key Return
  tool=$(wait_window '暗号化')
  check "the batch tool opens" test -n "$tool"
  sleep 0.5
  xdo key Return  # runs
  activate "$menu"
  for _ in $(seq 600); do
    [[ -n "$(find "$data" -name 'an_a_*')" ]] && break
    sleep 0.1
  done
  sleep 1
  check "the batch ends" test -n "$(find "$data" -name 'an_a_*')"
  check "the result is on top" above "$tool" "$menu"
  check "the result leaves the keyboard in the menu" active "$menu"
  kill "$app"
  wait "$app" 2>/dev/null

  # The user's own choice is kept: a native Wayland client, no X window.
  WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland "$program" >"$logs/wayland.out" \
    2>"$logs/wayland.err" &
  app=$!
  for _ in $(seq 100); do
    grep -q 'set_title("Qevra")' "$logs/wayland.err" && break
    sleep 0.1
  done
  check "QT_QPA_PLATFORM=wayland runs as a Wayland client" \
    grep -q 'xdg_toplevel@[0-9]*\.set_title("Qevra")' "$logs/wayland.err"
  check "and opens no X window" bash -c "! xdotool search --name '^Qevra\$' >/dev/null 2>&1"
  kill "$app"
  echo "$passed passed, $failed failed"
  echo "$failed" >"$work/failed"  # mutter's own exit status does not tell
  exit 0
fi

# --- outside: a session bus, a runtime folder and the compositor -----------------------
work=$(mktemp -d)
logs="$work/logs"
data="$work/data"
mkdir -p "$logs" "$work/conf" "$data" "$work/runtime"
chmod 700 "$work/runtime"
cp "$repo"/conf/favicon.ico "$repo"/conf/readme.txt "$repo"/conf/texteditor.txt "$work/conf/"
printf '20240102030405' >"$work/conf/tt.hed"
printf '%s' "$data" >"$work/conf/dpath.hed"
printf 'a\n' >"$data/a.txt"
for i in 1 2 3 4 5 6; do
  truncate -s 200M "$data/slow$i.txt"  # read to their end before they fail: a while
done

bus_pid=
cleanup() {
  [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$logs/bus" 2>"$logs/bus.err"
bus_pid=$(sed -n 2p "$logs/bus")
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$logs/bus")" XDG_RUNTIME_DIR="$work/runtime" \
  timeout 300 mutter --headless --wayland --virtual-monitor 1280x1024 \
  --wayland-display="qevra-test-$$" -- bash "$0" "$program" --inside "$work" \
  2>"$logs/mutter.err"
cat "$logs/inside.log"
if [[ "$(cat "$work/failed" 2>/dev/null)" != 0 ]]; then
  echo "the test inside mutter failed or did not end; mutter said:" >&2
  tail -n 20 "$logs/mutter.err" >&2
  exit 1
fi
