#!/usr/bin/env bash
# Starts the built program under a virtual X server, in a temporary working folder that
# holds a copy of conf/ with a known key stamp, and saves a picture of the main menu to
# docs/menu.png. Needs xvfb-run, xdotool and ImageMagick (import).
#
#   scripts/screenshot_menu.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program="$build/ui/qevra"
[[ -x "$program" ]] || { echo "no program at $program: build the target qevra first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/conf" "$work/conf"
rm -f "$work/conf/tt.hed" "$work/conf/dpath.hed"
printf '%s' 20240102030405 >"$work/conf/tt.hed"
mkdir -p "$root/docs"

# The part that runs inside the virtual display.
cat >"$work/shoot.sh" <<'INNER'
set -euo pipefail
program=$1 out=$2
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --name '^Qevra$' | head -n 1)
sleep 1  # let the first paint land
import -window "$window" "$out"
INNER

cd "$work"
env QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
  xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' \
  bash "$work/shoot.sh" "$program" "$work/menu.png"
cp "$work/menu.png" "$root/docs/menu.png"
echo "wrote docs/menu.png"
