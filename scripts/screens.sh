#!/usr/bin/env bash
# Makes the user guide's pictures under a virtual X server, each cropped to its window:
#   menu.png         the main menu (the real program, with a known key stamp)
#   tool-before.png  the batch encryption tool on two files, before its run
#   tool-after.png   the same after the run
#   text-entry.png   the text-entry window with a short Japanese text typed
#   exit-question.png  the exit question of the menu's "終了" (the real program)
# Needs the targets qevra and qevra_screens built, xvfb-run and ImageMagick (import).
#
#   scripts/screens.sh [build folder] [output folder]     (defaults: build, docs)
#
# QT_SCALE_FACTOR=2 scripts/screens.sh build /tmp/big   makes them at 200 % scaling, on a
# virtual screen twice as large.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/docs}
program="$build/ui/qevra"
screens="$build/tests/screens/qevra_screens"
for exe in "$program" "$screens"; do
  [[ -x "$exe" ]] || { echo "no $exe: build the targets qevra and qevra_screens" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

scale=${QT_SCALE_FACTOR:-1}
screen=$(awk -v s="$scale" 'BEGIN { printf "%dx%dx24", 1280 * s, 1024 * s }')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/conf" "$work/conf"
rm -f "$work/conf/tt.hed" "$work/conf/dpath.hed"
printf '%s' 20240102030405 >"$work/conf/tt.hed"
printf '%s\n' '議事録' '来週の打ち合わせについて' >"$work/議事録.txt"
printf '%s\n' '名前,部署' '山田,総務' >"$work/名簿.csv"

# The part that runs inside the virtual display: each window is opened, its id read, its
# picture taken and the process ended before the next.
cat >"$work/shoot.sh" <<'INNER'
set -euo pipefail
program=$1 screens=$2 out=$3 scale=$4
shoot() {  # <picture> <command>...: the command prints the window id when it is ready
  local picture=$1 id_file pid
  shift
  id_file=$(mktemp)
  "$@" >"$id_file" &
  pid=$!
  for _ in $(seq 200); do
    [[ -s "$id_file" ]] && break
    kill -0 "$pid" 2>/dev/null || { echo "$picture: the window did not open" >&2; return 1; }
    sleep 0.1
  done
  import -window "$(head -n 1 "$id_file")" "$out/$picture"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$id_file"
  echo "wrote $picture"
}
# The program prints nothing: its window is found by its title.
menu_id() {
  "$program" &
  local pid=$! window
  trap 'kill "$pid" 2>/dev/null; exit 0' TERM
  window=$(timeout 20 xdotool search --sync --name '^Qevra$' | head -n 1)
  sleep 1  # let the first paint land
  echo "$window"
  wait "$pid"
}
# The menu's "終了" button, clicked at its place in the menu (scaled with the screen).
question_id() {
  "$program" &
  local pid=$! window question
  trap 'kill "$pid" 2>/dev/null; exit 0' TERM
  window=$(timeout 20 xdotool search --sync --name '^Qevra$' | head -n 1)
  sleep 1
  xdotool mousemove --sync --window "$window" "$(scaled 660)" "$(scaled 425)" click 1
  question=$(timeout 20 xdotool search --sync --name '^確認$' | head -n 1)
  sleep 1
  echo "$question"
  wait "$pid"
}
scaled() { awk -v s="$scale" -v n="$1" 'BEGIN { printf "%d", n * s }'; }
shoot menu.png menu_id
shoot tool-before.png "$screens" tool-before 議事録.txt 名簿.csv
shoot tool-after.png "$screens" tool-after 議事録.txt 名簿.csv
shoot text-entry.png "$screens" text-entry
shoot exit-question.png question_id
INNER

cd "$work"
env QT_QPA_PLATFORM=xcb LANG=C.UTF-8 QT_SCALE_FACTOR="$scale" \
  xvfb-run -a -s "-screen 0 $screen -nolisten tcp" \
  bash "$work/shoot.sh" "$program" "$screens" "$out" "$scale"
