#!/usr/bin/env bash
# End-to-end test of the real program: starts the built `qevra` under Xvfb in a temporary
# working folder with a known key file and drives it as a person would, with clicks at the
# windows' computed positions and file names typed into the file dialog. Files are also
# dragged onto the menu from a second program (qevra_drag_source, built with the tests)
# over the X drag-and-drop protocol, and Japanese is typed through an input method (ibus
# with the Mozc engine) in a second run of the program. Then it checks the files on disk.
# Screenshots go to <build>/e2e-screens/.
#
#   tests/e2e/e2e_test.sh <path to qevra> [screenshot folder] [path to qevra_drag_source]
#
# The X server may refuse a client ("could not connect to display"); a program whose start
# ends with that message is started again, a few times at most. Any other early end fails.
set -euo pipefail

program=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/e2e/x_session.sh
source "$repo/tests/e2e/x_session.sh"
shots=$(realpath -m "${2:-$(dirname "$program")/../e2e-screens}")
drag_source=$(realpath -m "${3:-$(dirname "$program")/../tests/e2e/qevra_drag_source}")
mkdir -p "$shots"
[[ -x "$drag_source" ]] || {
  echo "no drag source program at $drag_source (built with the tests)" >&2
  exit 2
}

work=$(mktemp -d)
logs="$work/logs"
mkdir -p "$logs"
data="$work/data folder"   # a space in the path, on purpose
mkdir -p "$work/conf" "$data"
cp "$repo"/conf/favicon.ico "$repo"/conf/readme.txt "$repo"/conf/texteditor.txt "$work/conf/"
printf '20240102030405' > "$work/conf/tt.hed"
printf '%s' "$data" > "$work/conf/dpath.hed"

ime_root=
cleanup() {
  set +e
  for pid in ${app:-} ${source_pid:-} ${ime_app:-}; do
    kill "$pid" 2>/dev/null
  done
  declare -F stop_ime >/dev/null && stop_ime
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
  [[ -n "$ime_root" ]] && rm -rf "$ime_root"
}
trap cleanup EXIT

# --- a display -------------------------------------------------------------------------
start_display
unset QT_QPA_PLATFORM
# From here on a failed step is counted by `check` and the run goes on to the end.
set +e

# Waits until `ls` of the data folder matches the pattern $1, $2 times.
wait_files() {
  for _ in $(seq 200); do
    (( $(find "$3" -maxdepth 1 -name "$1" | wc -l) >= $2 )) && return 0
    sleep 0.1
  done
  return 1
}
click() {  # click <x> <y> on the screen
  xdo mousemove --sync "$1" "$2" click 1
  sleep 0.2  # let the click land before the next keys
}
# Gives each character of the arguments that the keyboard map lacks a keycode of its own,
# before the program starts. Otherwise xdotool remaps a spare keycode for every such
# character it types, and a key that comes before the program has read the new map is
# lost (seen as a missing first character after a click).
map_characters() {
  x_client xmodmap -pke > "$logs/keymap" || return 1
  python3 - "$logs/keymap" "$@" > "$logs/keys.xmodmap" <<'PY2'
import sys
free = [line.split()[1] for line in open(sys.argv[1]) if len(line.split()) == 3]
chars = sorted({c for text in sys.argv[2:] for c in text if ord(c) > 127})
if len(chars) > len(free) - 2:  # xdotool keeps a spare one for anything else
    sys.exit(f'{len(chars)} characters to map, {len(free)} free keycodes')
for code, c in zip(free[1:], chars):
    print(f'keycode {code} = U{ord(c):04X} U{ord(c):04X}')
PY2
  x_client xmodmap "$logs/keys.xmodmap"
}
# Types text one character at a time.
type_text() {
  local text=$1 i
  for ((i = 0; i < ${#text}; i++)); do
    xdo type --delay 30 -- "${text:i:1}"
  done
}
# Waits for the file dialog and types the names of the files to open into it.
choose_files() {
  check "the file dialog opens" test -n "$(wait_window '開く')"
  sleep 0.3
  xdo type --delay 10 -- "$1"
  xdo key Return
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

# Files to encrypt: a text, a table, a document and a workbook.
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
python3 - "$data/d.xlsx" <<'PY'
import sys, zipfile
S = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
P = 'http://schemas.openxmlformats.org/package/2006/relationships'
CT = 'application/vnd.openxmlformats-officedocument.spreadsheetml'
def rels(*items):
    return (f'<Relationships xmlns="{P}">' + ''.join(
        f'<Relationship Id="r{i}" Type="{R}/{t}" Target="{target}"/>'
        for i, (t, target) in enumerate(items)) + '</Relationships>')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
               f'<Override PartName="/xl/workbook.xml" ContentType="{CT}.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="{CT}.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="{CT}.sharedStrings+xml"/></Types>')
    z.writestr('_rels/.rels', rels(('officeDocument', 'xl/workbook.xml')))
    z.writestr('xl/workbook.xml', f'<workbook xmlns="{S}" xmlns:r="{R}"><sheets><sheet name="在庫" sheetId="1" r:id="r0"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', rels(('worksheet', 'worksheets/sheet1.xml'), ('sharedStrings', 'sharedStrings.xml')))
    z.writestr('xl/sharedStrings.xml', f'<sst xmlns="{S}"><si><t>品名</t></si><si><t>りんご</t></si></sst>')
    z.writestr('xl/worksheets/sheet1.xml', f'<worksheet xmlns="{S}"><sheetData>'
               '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
               '<row r="2"><c r="A2"><v>42</v></c></row></sheetData></worksheet>')
PY
: > "$data/empty.txt"

# --- start ---------------------------------------------------------------------------
entry_name='メモ'
entry_text='入力した文章'
check "the typed characters get keycodes" map_characters "$entry_name" "$entry_text"
launch qevra Qevra "$work" "$program"
app=$launched
check "the menu opens" test -n "$app"

# --- text entry ----------------------------------------------------------------------
menu_button 60 340
check "the text-entry window opens" test -n "$(wait_window 'テキストから暗号化')"
# A window that has just shown, on a busy machine, can lose the first keys typed into it.
sleep 0.5
click $((entry_x + 425)) $((entry_y + 25))           # the name entry, centred at the top
sleep 0.3
type_text "$entry_name"
click $((entry_x + 400)) $((entry_y + entry_h / 2))   # the text box
sleep 0.3
type_text "$entry_text"
xdo key Return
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
choose_files '"a.txt" "b.csv" "c.docx" "d.xlsx"'
check "the batch encryption tool opens" test -n "$(wait_window '暗号化')"
sleep 0.5
shot batch_encrypt_ready
tool_button
check "the batch encryption writes its files" wait_files 'an_*' 4 "$data"
check "and the source copies" wait_files 'ge_*' 4 "$data"
sleep 1
shot batch_encrypt_result
tool_left_button
details=$(wait_window '詳細')
check "the details list opens" test -n "$details"
sleep 0.5
shot batch_encrypt_details
# Escape closes it; with no window manager, the keys go to the window under the pointer.
xdo mousemove --sync $((width / 2)) $((tool_y + 150 + 100))
xdo key Escape
check "Escape closes the details list" wait_gone '詳細'
tool_right_button
wait_gone '暗号化' || true

# --- batch decryption ----------------------------------------------------------------
an_names=$(cd "$data" && for f in an_*; do printf '"%s" ' "$f"; done)
menu_button 390 160
choose_files "$an_names"
check "the batch decryption tool opens" test -n "$(wait_window '復号化')"
tool_button
check "the batch decryption writes its files" wait_files 'fu_*' 4 "$data"
sleep 1
shot batch_decrypt_result
tool_right_button
wait_gone '復号化' || true

# --- files dragged from another program -----------------------------------------------
# The drag source stands left of the menu. The drag comes in across the menu's left edge,
# over the grey border first, as a hand brings it from a file manager, and is let go on
# the encryption panel, which opens the batch encryption tool on the file.
dragged="$data/ドロップ 元.txt"
printf 'ドラッグした文章\n' > "$dragged"
launch drag_source 'drag source' "$work" "$drag_source" 20 400 "$dragged"
source_pid=$launched
check "the drag source opens" test -n "$source_pid"
xdo mousemove --sync 120 500 mousedown 1
for ((x = 130; x <= menu_x + 110; x += 10)); do
  xdo mousemove --sync "$x" 500
  sleep 0.02
done
sleep 0.3
shot drag_before_drop
xdo mouseup 1
check "a dragged file opens the batch encryption tool" test -n "$(wait_window '暗号化')"
for _ in $(seq 50); do
  [[ -s "$logs/drag_source.out" ]] && break
  sleep 0.1
done
check "the drop is taken as a copy" grep -qx copy "$logs/drag_source.out"
sleep 0.5
shot drag_batch_encrypt_ready
tool_button
check "the dragged file is encrypted" wait_files 'an_ドロップ 元_*.txt' 1 "$data"
sleep 1
tool_button
wait_gone '暗号化' || true
[[ -n "$source_pid" ]] && kill "$source_pid" 2>/dev/null
source_pid=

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
xdo key alt+y
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
check "a confirmed exit ends the program" bash -c "! kill -0 $app 2>/dev/null"

# --- another installation's file ------------------------------------------------------
# The same working folder under another key, as after a reinstall without the key file:
# an an_ file of the first key fails as a wrong key, nothing is written, and the details
# list says why (read through the clipboard, as a user would copy it into a mail).
printf '20240102030417' > "$work/conf/tt.hed"
launch qevra_other_key Qevra "$work" "$program"
app=$launched
check "the menu opens under another key" test -n "$app"
fu_before=$(find "$data" -maxdepth 1 -name 'fu_*' | wc -l)
other_key_file=$(cd "$data" && ls an_a_*.txt | head -n 1)
menu_button 390 160
choose_files "\"$other_key_file\""
check "the batch decryption tool opens under another key" test -n "$(wait_window '復号化')"
tool_button
sleep 2
shot wrong_key_result
check "another key's file writes no decrypted file" \
  test "$(find "$data" -maxdepth 1 -name 'fu_*' | wc -l)" = "$fu_before"
tool_left_button
check "the details list opens after a wrong key" test -n "$(wait_window '詳細')"
sleep 0.5
shot wrong_key_details
xdo mousemove --sync $((width / 2)) $((tool_y + 150 + 100))
xdo key ctrl+a ctrl+c
sleep 0.3
check "the details list names the wrong key" bash -c \
  "xclip -o -selection clipboard | grep -qF '${other_key_file}：鍵が一致しないか、ファイルが壊れています'"
kill "$app" 2>/dev/null
app=

# --- Japanese typed through an input method ------------------------------------------
# A second run of the program, with its own session bus, an ibus daemon with the Mozc
# engine and QT_IM_MODULE=ibus, as a Japanese desktop has them. Romaji typed into the
# name entry and the text box are converted with Space and committed with Return; the
# committed kanji must reach the file name and the source copy. Mozc's server will not run
# as root, so when the test runs as root this part runs as nobody. Everything nobody runs
# or reads lies in a folder of its own, the program too: the clone may be in a folder that
# only its owner can enter (a home folder of mode 0700, /root).
ime_root=$(mktemp -d)
chmod 755 "$ime_root"
ime_program="$ime_root/qevra"
cp "$program" "$ime_program"
chmod 755 "$ime_program"
ime_home="$ime_root/home"
ime_work="$ime_root/work"
mkdir -p "$ime_home/.config/mozc" "$ime_root/runtime" "$ime_work/conf"
chmod 700 "$ime_root/runtime"
cp "$work"/conf/favicon.ico "$work"/conf/readme.txt "$work"/conf/texteditor.txt "$ime_work/conf/"
printf '20240102030405' > "$ime_work/conf/tt.hed"
# Mozc starts in Japanese input, not in direct input.
cat > "$ime_home/.config/mozc/ibus_config.textproto" <<'EOF'
engines {
  name : "mozc-jp"
  longname : "Mozc"
  layout : "default"
  layout_variant : ""
  layout_option : ""
  rank : 80
}
active_on_launch: True
EOF
as_user=()
if ((EUID == 0)); then
  chown -R nobody:nogroup "$ime_root"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
ime_env=(env -i PATH=/usr/bin:/bin HOME="$ime_home" DISPLAY="$DISPLAY" LANG=C.UTF-8
  XDG_RUNTIME_DIR="$ime_root/runtime" NO_AT_BRIDGE=1)
as_ime() { "${as_user[@]}" "${ime_env[@]}" "$@"; }

bus_pid=
ibus_pid=
# Ends the session bus, the ibus daemon and whatever they started (the engine, Mozc's
# server and its candidate window), found by the HOME they were given.
stop_ime() {
  local pid
  [[ -n "$ibus_pid" ]] && kill "$ibus_pid" 2>/dev/null
  [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null
  ibus_pid=
  bus_pid=
  [[ -n "$ime_root" ]] || return 0
  for pid in $(grep -lszxF "HOME=$ime_home" /proc/[0-9]*/environ | cut -d/ -f3); do
    kill "$pid" 2>/dev/null
  done
}

ime_ready=0
if ! command -v ibus-daemon >/dev/null || [[ ! -x /usr/lib/ibus-mozc/ibus-engine-mozc ]]; then
  echo "ibus or ibus-mozc is not installed (scripts/setup.sh installs them)" >&2
else
  as_ime dbus-daemon --session --fork --print-address=1 --print-pid=1 > "$logs/bus" \
    2>"$logs/bus.err"
  bus_pid=$(sed -n 2p "$logs/bus")
  ime_env+=(DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$logs/bus")")
  as_ime ibus-daemon --panel=disable --emoji-extension=disable >"$logs/ibus.out" 2>&1 &
  ibus_pid=$!
  for _ in $(seq 100); do
    as_ime ibus address 2>/dev/null | grep -q '^unix:' && break
    sleep 0.1
  done
  # `ibus engine <name>` sets the engine; its exit status says nothing, so it is read back.
  for _ in $(seq 50); do
    as_ime ibus engine mozc-jp >/dev/null 2>&1
    if [[ "$(as_ime ibus engine 2>/dev/null)" == mozc-jp ]]; then
      ime_ready=1
      break
    fi
    sleep 0.2
  done
fi
check "ibus runs with the Mozc engine" test "$ime_ready" = 1
if ((ime_ready)); then
  launch qevra_ime Qevra "$ime_work" "${as_user[@]}" "${ime_env[@]}" QT_IM_MODULE=ibus \
    "$ime_program"
  ime_app=$launched
  check "the menu opens with the input method" test -n "$ime_app"
  menu_button 60 340
  check "the text-entry window opens with the input method" \
    test -n "$(wait_window 'テキストから暗号化')"
  sleep 0.3
  click $((entry_x + 425)) $((entry_y + 25))  # the name entry
  xdo key --delay 80 n i h o n g o
  sleep 0.3
  xdo key space      # convert: 日本語
  sleep 0.3
  xdo key Return     # commit
  sleep 0.3
  click $((entry_x + 400)) $((entry_y + entry_h / 2))  # the text box
  xdo key --delay 80 t o u k y o u
  sleep 0.3
  xdo key space      # 東京
  sleep 0.3
  xdo key Return
  sleep 0.5
  shot ime_typed
  click $((entry_x + 850 - 40)) $((entry_y + 25))  # "暗号化"
  check "the input method's name reaches the file names" wait_files 'an_日本語_*.txt' 1 "$ime_work"
  sleep 0.3
  shot ime_result
  kill "$ime_app" 2>/dev/null
  ime_app=
fi
stop_ime

# --- the files on disk ---------------------------------------------------------------
check "the files are what they should be" python3 - "$work" "$data" "$text_in" "$ime_work" <<'PY'
import csv, glob, io, os, re, sys, zipfile
work, data, text_in, ime_work = sys.argv[1:5]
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
an = one('an_日本語_*.txt', ime_work); ge = one('ge_日本語_*.txt', ime_work)
if an and ge:
    need(os.path.basename(an)[3:] == os.path.basename(ge)[3:], 'input method: one run stamp')
    need(read(ge) == '東京\n'.encode(), f'input method: source copy {read(ge)!r}')
    need(re.fullmatch(rb'[0-9]+', read(an)) is not None, 'input method: an_ file: digits only')
for name in ('a.txt', 'b.csv', 'c.docx', 'd.xlsx', 'ドロップ 元.txt'):
    stem, suffix = os.path.splitext(name)
    an = one(f'an_{stem}_*{suffix}', data)
    ge = one(f'ge_{stem}_*{suffix}', data)
    fu = one(f'fu_{stem}_*{suffix}', data) if name.isascii() else True  # dragged: not decrypted
    if not (an and ge and fu):
        continue
    need(re.fullmatch(f'an_{stem}_{stamp}{re.escape(suffix)}', os.path.basename(an)), f'name {an}')
    need(read(ge) == read(os.path.join(data, name)), f'{name}: source copy')
    if suffix not in ('.docx', '.xlsx'):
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
def cell_texts(path):  # the workbook's shared and inline texts, and its sheet's numbers
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        xml = ''.join(z.read(n).decode() for n in names
                      if n == 'xl/sharedStrings.xml' or n.startswith('xl/worksheets/'))
    return set(re.findall(r'<t(?: [^>]*)?>([^<]*)</t>', xml)), re.findall(r'<c r="A2"[^>]*><v>([^<]*)</v>', xml)
if (an := one('an_d_*.xlsx', data)):
    texts, numbers = cell_texts(an)
    need(not texts & {'品名', 'りんご'} and all(re.fullmatch('[0-9]+', t) for t in texts),
         f'an_ xlsx: text cells are digits: {texts}')
    need(numbers == ['42'], f'an_ xlsx: the number stays readable: {numbers}')
if (fu := one('fu_d_*.xlsx', data)):
    texts, numbers = cell_texts(fu)
    need(texts == {'品名', 'りんご'} and numbers == ['42'], f'fu_ xlsx: {texts} {numbers}')
for p in problems:
    print('  ' + p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

echo "screenshots: $shots"
echo "$passed passed, $failed failed"
((failed == 0))
