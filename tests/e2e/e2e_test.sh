#!/usr/bin/env bash
# End-to-end test of the real program: starts the built `qevra` under Xvfb in a temporary
# working folder with a known key file and drives it as a person would, with clicks at the
# windows' computed positions and file names typed into the file dialog. Then it checks
# the files on disk. Screenshots of each result window go to <build>/e2e-screens/.
#
#   tests/e2e/e2e_test.sh <path to qevra> [screenshot folder]
set -euo pipefail

program=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
shots=$(realpath -m "${2:-$(dirname "$program")/../e2e-screens}")
mkdir -p "$shots"

work=$(mktemp -d)
data="$work/data folder"   # a space in the path, on purpose
mkdir -p "$work/conf" "$data"
cp "$repo"/conf/favicon.ico "$repo"/conf/readme.txt "$repo"/conf/texteditor.txt "$work/conf/"
printf '20240102030405' > "$work/conf/tt.hed"
printf '%s' "$data" > "$work/conf/dpath.hed"

cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- a display -------------------------------------------------------------------------
width=1280
height=1024
for n in $(seq 90 120); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
    display=:$n
    break
  fi
done
Xvfb "$display" -screen 0 ${width}x${height}x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
unset QT_QPA_PLATFORM
# From here on a failed step is counted by `check` and the run goes on to the end.
set +e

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
# Waits until `ls` of the data folder matches the pattern $1, $2 times.
wait_files() {
  for _ in $(seq 200); do
    (( $(find "$3" -maxdepth 1 -name "$1" | wc -l) >= $2 )) && return 0
    sleep 0.1
  done
  return 1
}
click() {  # click <x> <y> on the screen
  xdotool mousemove --sync "$1" "$2" click 1
  sleep 0.2  # let the click land before the next keys
}
shot() { import -window root "$shots/$1.png"; }
# Types text one character at a time: characters outside the keyboard map are typed
# through a keycode that xdotool remaps for each one, and a fast burst can lose some.
type_text() {
  local text=$1 i
  for ((i = 0; i < ${#text}; i++)); do
    xdotool type --delay 30 -- "${text:i:1}"
  done
}
# Waits for the file dialog and types the names of the files to open into it.
choose_files() {
  check "the file dialog opens" test -n "$(wait_window Open)"
  sleep 0.3
  xdotool type --delay 10 -- "$1"
  xdotool key Return
}

# Window corners, computed from the screen size as the program computes them.
menu_x=$((width / 2 - 350)); menu_y=$((height / 2 - 250))
tool_x=$((width / 2 - 150)); tool_y=$((height / 2 - 75))
entry_h=$((height / 2)); entry_x=$((width / 2 - 425)); entry_y=$((height / 2 - entry_h / 2))
# The bottom button of a 300 x 150 tool window (run, or close).
tool_button() { click $((tool_x + 150)) $((tool_y + 150 - 18)); }
# The two buttons side by side at the bottom of a result window ("詳細" or
# "フォルダーを開く" on the left, "終了" on the right).
tool_left_button() { click $((tool_x + 75)) $((tool_y + 150 - 18)); }
tool_right_button() { click $((tool_x + 225)) $((tool_y + 150 - 18)); }
menu_button() { click $((menu_x + $1 + 60)) $((menu_y + $2 + 25)); }

# Files to encrypt: a text, a table and a document.
text_in='日本語のテキストです。
二行目	タブの後'
printf '%s\n' "$text_in" > "$data/a.txt"
printf '名前,年齢\r\n"山田, 太郎",007\r\n\r\n,空欄\r\n' > "$data/b.csv"
python3 - "$data/c.docx" <<'PY'
import sys, zipfile
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
body = ('<w:p><w:r><w:t>第一段落</w:t></w:r></w:p><w:p/>'
        '<w:p><w:r><w:t>三つ目</w:t><w:tab/><w:t>tab</w:t></w:r></w:p>')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    z.writestr('word/document.xml', f'<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="{W}"><w:body>{body}</w:body></w:document>')
PY
: > "$data/empty.txt"

# --- start ---------------------------------------------------------------------------
(cd "$work" && exec "$program") &
app=$!
check "the menu opens" test -n "$(wait_window Qevra 30)"

# --- text entry ----------------------------------------------------------------------
menu_button 60 340
check "the text-entry window opens" test -n "$(wait_window 'テキストから暗号化')"
click $((entry_x + 425)) $((entry_y + 25))           # the name entry, centred at the top
type_text 'メモ'
click $((entry_x + 400)) $((entry_y + entry_h / 2))   # the text box
type_text '入力した文章'
xdotool key Return
type_text 'second line'
click $((entry_x + 850 - 40)) $((entry_y + 25))       # "暗号化", top right
check "the text-entry result opens" test -n "$(wait_window '暗号化')"
check "the text-entry files are written" wait_files 'an_メモ_*.txt' 1 "$work"
sleep 0.5
shot text_entry_result
tool_right_button
wait_gone '暗号化' || true

# --- batch encryption ----------------------------------------------------------------
menu_button 60 140
choose_files '"a.txt" "b.csv" "c.docx"'
check "the batch encryption tool opens" test -n "$(wait_window '暗号化')"
sleep 0.5
shot batch_encrypt_ready
tool_button
check "the batch encryption writes its files" wait_files 'an_*' 3 "$data"
check "and the source copies" wait_files 'ge_*' 3 "$data"
sleep 1
shot batch_encrypt_result
tool_left_button
details=$(wait_window '詳細')
check "the details list opens" test -n "$details"
sleep 0.5
shot batch_encrypt_details
# Escape closes it; with no window manager, the keys go to the window under the pointer.
xdotool mousemove --sync $((width / 2)) $((tool_y + 150 + 100))
xdotool key Escape
check "Escape closes the details list" wait_gone '詳細'
tool_right_button
wait_gone '暗号化' || true

# --- batch decryption ----------------------------------------------------------------
an_names=$(cd "$data" && for f in an_*; do printf '"%s" ' "$f"; done)
menu_button 390 160
choose_files "$an_names"
check "the batch decryption tool opens" test -n "$(wait_window '復号化')"
tool_button
check "the batch decryption writes its files" wait_files 'fu_*' 3 "$data"
sleep 1
shot batch_decrypt_result
tool_right_button
wait_gone '復号化' || true

# --- single-file tool on an empty text file -------------------------------------------
menu_button 60 240
choose_files 'empty.txt'
check "the single-file tool opens" test -n "$(wait_window '暗号化')"
tool_button
sleep 2
shot single_file_empty_text
check "an empty text file writes nothing" test -z "$(find "$data" -name '*empty_*')"
tool_button
wait_gone '暗号化' || true

# --- exit ----------------------------------------------------------------------------
menu_button 600 400
check "the exit question opens" test -n "$(wait_window '確認')"
xdotool key alt+y
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
check "a confirmed exit ends the program" bash -c "! kill -0 $app 2>/dev/null"

# --- the files on disk ---------------------------------------------------------------
check "the files are what they should be" python3 - "$work" "$data" "$text_in" <<'PY'
import csv, glob, io, os, re, sys, zipfile
work, data, text_in = sys.argv[1], sys.argv[2], sys.argv[3]
stamp = r'\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}'
problems = []
def need(ok, what):
    if not ok:
        problems.append(what)
def one(pattern, folder):
    found = glob.glob(os.path.join(folder, pattern))
    need(len(found) == 1, f'one file {pattern} in {folder}: {found}')
    return found[0] if found else None
def read(path):
    with open(path, 'rb') as f:
        return f.read()

an = one('an_メモ_*.txt', work); ge = one('ge_メモ_*.txt', work)
if an and ge:
    need(os.path.basename(an)[3:] == os.path.basename(ge)[3:], 'text entry: one run stamp')
    need(read(ge) == '入力した文章\nsecond line\n'.encode(), f'text entry source copy: {read(ge)!r}')
    need(re.fullmatch(rb'[0-9]+', read(an)) is not None, 'text entry an_ file: digits only')
for name in ('a.txt', 'b.csv', 'c.docx'):
    stem, suffix = os.path.splitext(name)
    an = one(f'an_{stem}_*{suffix}', data)
    ge = one(f'ge_{stem}_*{suffix}', data)
    fu = one(f'fu_{stem}_*{suffix}', data)
    if not (an and ge and fu):
        continue
    need(re.fullmatch(f'an_{stem}_{stamp}{re.escape(suffix)}', os.path.basename(an)), f'name {an}')
    need(read(ge) == read(os.path.join(data, name)), f'{name}: source copy')
    if suffix != '.docx':
        need(read(an).startswith(b'\xef\xbb\xbf'), f'{name}: an_ file has a byte-order mark')
if (fu := one('fu_a_*.txt', data)):
    need(read(fu) == (text_in + '\n').encode(), f'fu_ text: {read(fu)!r}')
if (fu := one('fu_b_*.csv', data)):
    raw = read(fu)
    need(raw.startswith(b'\xef\xbb\xbf'), 'fu_ csv: byte-order mark')
    rows = [r for r in csv.reader(io.StringIO(raw.decode('utf-8-sig'), newline=''))]
    need(rows[0] == ['名前', '年齢'] and rows[1] == ['山田, 太郎', '007'] and rows[-1] == ['', '空欄'],
         f'fu_ csv rows: {rows}')
if (fu := one('fu_c_*.docx', data)):
    xml = zipfile.ZipFile(fu).read('word/document.xml').decode()
    paragraphs = re.findall(r'<w:p/>|<w:p>.*?</w:p>', xml)
    texts = [re.sub(r'<w:tab/>', '\t', ''.join(re.findall(r'<w:t[^>]*>([^<]*)</w:t>|(<w:tab/>)', p) and
             [a or b for a, b in re.findall(r'<w:t[^>]*>([^<]*)</w:t>|(<w:tab/>)', p)])) for p in paragraphs]
    need(texts == ['第一段落', '', '三つ目\ttab'], f'fu_ docx paragraphs: {texts}')
for p in problems:
    print('  ' + p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

echo "screenshots: $shots"
echo "$passed passed, $failed failed"
((failed == 0))
