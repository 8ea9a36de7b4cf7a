# tests/e2e/x_session.sh: sourced by the tests that drive the real program under Xvfb.
# Needs $logs (a folder for the programs' output) before start_display is called.
#
#   start_display   starts Xvfb on a free display, exports DISPLAY, sets $xvfb, $width
#                   and $height; exits the test when no display answers
#   check           counts a step as passed or failed ($passed, $failed) and goes on
#   x_client, xdo   an X client run to its end (xdo: xdotool), tried again only when the
#                   X server refused the connection
#   start_client    a program started in the background, the same way, and waited for
#   launch          the same, waiting for the program's window
#   wait_window, wait_gone
#   shot <name>     a screenshot of the whole screen into $shots/<name>.png

# Xvfb picks a free display itself and writes its number once it accepts clients.
start_display() {
  width=1280
  height=1024
  Xvfb -displayfd 3 -screen 0 ${width}x${height}x24 -nolisten tcp 3>"$logs/display" \
    2>"$logs/xvfb.log" &
  xvfb=$!
  for _ in $(seq 200); do
    [[ -s "$logs/display" ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  [[ -s "$logs/display" ]] || {
    echo "Xvfb did not start: $(cat "$logs/xvfb.log")" >&2
    exit 1
  }
  export DISPLAY=:$(head -n 1 "$logs/display")
  local ready=0
  for _ in $(seq 100); do
    if xdpyinfo >/dev/null 2>&1; then
      ready=1
      break
    fi
    sleep 0.1
  done
  ((ready)) || {
    echo "the display $DISPLAY does not answer" >&2
    exit 1
  }
}

passed=0
failed=0
check() {  # check <what> <command...>
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}

# How the clients used here say that the X server refused them: Qt, xdotool, the X11
# utilities, ImageMagick's import and openbox.
refused='could not connect to display|Can.t open display|unable to open display|unable to open X server|Failed to open the display'

# Runs one X client to its end; when the X server refused its connection it is run again.
x_client() {
  local try
  for try in 1 2 3 4; do
    if "$@" 2>"$logs/x_client.err"; then
      return 0
    fi
    grep -Eq "$refused" "$logs/x_client.err" || break
    echo "$1 $2: the display refused it, again" >&2
    sleep 0.5
  done
  cat "$logs/x_client.err" >&2
  return 1
}
xdo() { x_client xdotool "$@"; }

# start_client <name> <ready command...> -- <folder> <command...>: starts the command in
# the folder in the background, its output in $logs/<name>.out and .err, and waits until
# the ready command succeeds. Sets $launched to its process id. A start that ends before
# it is ready, with the X server's refusal in its stderr, is tried again (four tries in
# all); any other early end, or not ready within 30 seconds, fails and leaves $launched
# empty.
start_client() {
  local name=$1 ready=() folder try i
  shift
  while (($# > 0)) && [[ "$1" != -- ]]; do
    ready+=("$1")
    shift
  done
  folder=$2
  shift 2
  launched=
  for try in 1 2 3 4; do
    (cd "$folder" && exec "$@") >"$logs/$name.out" 2>"$logs/$name.err" &
    launched=$!
    for ((i = 0; i < 300; i++)); do
      if "${ready[@]}" >/dev/null 2>&1; then
        return 0
      fi
      kill -0 "$launched" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$launched" 2>/dev/null; then
      echo "$name: not ready within 30 seconds (${ready[*]})" >&2
      kill "$launched"
      launched=
      return 1
    fi
    wait "$launched" 2>/dev/null
    if grep -Eq "$refused" "$logs/$name.err"; then
      echo "$name: the display refused it at start (try $try), starting it again:" >&2
      grep -E "$refused" "$logs/$name.err" | head -n 3 >&2
      launched=
      sleep "$try"  # a moment longer each time, in case the server is busy
      continue
    fi
    echo "$name ended before it was ready:" >&2
    cat "$logs/$name.err" >&2
    launched=
    return 1
  done
  echo "$name: the display refused it four times" >&2
  return 1
}

window_shown() { xdotool search --onlyvisible --name "^$1\$"; }

# launch <name> <window title> <folder> <command...>: start_client, ready once a visible
# window has exactly that title.
launch() {
  local name=$1 title=$2
  shift 2
  start_client "$name" window_shown "$title" -- "$@"
}

# Waits until a visible window whose title is exactly $1 exists; prints its id. Each try
# is a fresh search: a window that goes away while xdotool looks at it (the file dialog,
# just closed) makes that one search fail, not the wait.
wait_window() {
  local tries=$((${2:-20} * 10)) id
  for ((i = 0; i < tries; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# Waits until no visible window is titled $1.
wait_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

shot() { x_client import -window root "$shots/$1.png"; }
