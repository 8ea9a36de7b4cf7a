#!/usr/bin/env bash
# Screen-reader test of the real program: starts the built `qevra` under Xvfb with a
# session bus of its own, on which the accessibility bus (at-spi2-core) runs and a screen
# reader is said to be on, as a desktop does when Orca starts. Then tests/e2e/atspi_check.py
# reads the program's accessible tree and events through AT-SPI (pyatspi) while it drives
# the windows: the key notice, the menu's buttons, the text-entry window's fields and focus
# events, each kind of result window, and a batch result announced while the user types
# elsewhere.
#
#   tests/e2e/atspi_test.sh <path to qevra>
set -euo pipefail

program=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/e2e/x_session.sh
source "$repo/tests/e2e/x_session.sh"

work=$(mktemp -d)
logs="$work/logs"
data="$work/data"
mkdir -p "$logs" "$work/conf" "$data"
cp "$repo"/conf/favicon.ico "$repo"/conf/readme.txt "$repo"/conf/texteditor.txt "$work/conf/"
# No key file: the first start makes one and shows its notice.
printf '%s' "$data" >"$work/conf/dpath.hed"
: >"$data/empty.txt"
printf 'a\n' >"$data/a.txt"
# Files that take a while to fail (read to their end, far too long), so that the result
# comes while the user types in another window. Sparse: they take no disk.
for i in 1 2 3 4 5 6; do
  truncate -s 200M "$data/slow$i.txt"
done

bus_pid=
cleanup() {
  set +e
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null
  [[ -n "${launcher:-}" ]] && kill "$launcher" 2>/dev/null
  [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_display
unset QT_QPA_PLATFORM

# --- the test's own session bus and accessibility bus ---------------------------------
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$logs/bus" 2>"$logs/bus.err"
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$logs/bus")
bus_pid=$(sed -n 2p "$logs/bus")
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$logs/a11y.out" 2>&1 &
launcher=$!
a11y_bus() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
}
for _ in $(seq 100); do
  a11y_bus >/dev/null 2>&1 && break
  sleep 0.1
done
a11y_bus >/dev/null || {
  echo "the accessibility bus did not start: $(cat "$logs/a11y.out")" >&2
  exit 1
}
# What Orca sets when it starts: Qt turns its AT-SPI bridge on when it reads it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
  variant:boolean:true >/dev/null

set +e
launch qevra Qevra "$work" "$program"
app=$launched
check "the menu opens" test -n "$app"
if [[ -n "$app" ]]; then
  check "a screen reader hears every window" \
    /usr/bin/python3 "$repo/tests/e2e/atspi_check.py" "$work" "$data" "$width" "$height"
fi

echo "$passed passed, $failed failed"
((failed == 0))
