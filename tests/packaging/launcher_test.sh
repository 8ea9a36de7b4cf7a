#!/bin/sh
# Tests of the launcher qevra-launch: the user's folder and conf/ made on first use, the
# shipped data copied into it, the key stamp and the initial folder never touched, and the
# program run in the user's folder. Every run has its own HOME in a temporary folder, a
# fake share folder and a fake program that writes down where it was started and what
# conf/ held at that moment.
#
#   launcher_test.sh <path of qevra-launch>
#
# shellcheck disable=SC2030,SC2031  # each subshell sets the environment of one launch only
set -u

[ $# -eq 1 ] || {
  echo "usage: launcher_test.sh <qevra-launch>" >&2
  exit 2
}
launcher=$(readlink -f -- "$1")
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

passed=0
failed=0

# check <rule> <command>...: one assertion; the rule says what a failure means.
check() {
  rule=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL: %s\n' "$rule"
  fi
}

same_file() { cmp -s -- "$1" "$2"; }
inode() { stat -c %i -- "$1"; }
real_path() { (cd -- "$1" && pwd -P); }

data_files="favicon.ico readme.txt texteditor.txt"

# make_share <folder>: the three shipped files, with bytes that a text-mode copy would spoil.
make_share() {
  mkdir -p -- "$1"
  printf '\000\001\002\003\r\n\377icon' >"$1/favicon.ico"
  printf '操作方法\r\n一行目\n' >"$1/readme.txt"
  printf 'テキストエディタ使用上の注意\n' >"$1/texteditor.txt"
}

# The fake program: it records its working folder and the names in conf/, and ends with
# QEVRA_TEST_STATUS.
fake_dir="$work/偽の プログラム"
mkdir -p -- "$fake_dir"
fake="$fake_dir/qevra"
cat >"$fake" <<'EOF'
#!/bin/sh
pwd -P >"$QEVRA_TEST_LOG/cwd"
ls -A conf >"$QEVRA_TEST_LOG/conf"
printf '%s\n' "$@" >"$QEVRA_TEST_LOG/args"
exit "${QEVRA_TEST_STATUS:-0}"
EOF
chmod +x "$fake"

log="$work/log dir"
mkdir -p -- "$log"

# launch <home> <xdg data home or "-" for unset> [<program status>]: runs the launcher with
# the fake share folder and program; leaves its exit status in $status.
share="$work/share ファイル/qevra/conf"
make_share "$share"
launch() {
  rm -f -- "$log/cwd" "$log/conf"
  (
    export HOME="$1"
    if [ "$2" = - ]; then unset XDG_DATA_HOME; else export XDG_DATA_HOME="$2"; fi
    export QEVRA_SHARE_DIR="$share" QEVRA_PROGRAM="$fake" QEVRA_TEST_LOG="$log"
    export QEVRA_TEST_STATUS="${3:-0}"
    "$launcher"
  ) 2>"$log/stderr"
  status=$?
}

# started_in <folder>: the program ran in that folder and saw the three data files there.
started_in() {
  [ -f "$log/cwd" ] && [ "$(cat "$log/cwd")" = "$(real_path "$1")" ] &&
    for name in $data_files; do grep -qx -- "$name" "$log/conf" || return 1; done
}

# --- First use: a HOME with spaces and Japanese in its name, no XDG_DATA_HOME.
home="$work/ホーム フォルダ"
mkdir -p -- "$home"
folder="$home/.local/share/qevra"
launch "$home" - 3
check "first use: the program's exit status comes back through the launcher" [ "$status" -eq 3 ]
check "first use: the user's conf/ is made" [ -d "$folder/conf" ]
for name in $data_files; do
  check "first use: $name is copied byte for byte" same_file "$share/$name" "$folder/conf/$name"
done
check "first use: the program runs in the user's folder with the data in place" started_in "$folder"
check "first use: the launcher makes no key stamp" [ ! -e "$folder/conf/tt.hed" ]
check "first use: the user's folder is private" [ "$(stat -c %a -- "$folder")" = 700 ]
check "first use: no part file is left in conf/" [ -z "$(find "$folder/conf" -name '*.part')" ]

# --- A later start: the key stamp and the initial folder stay as they are, the shipped
# data follows the installation.
printf '20231231235959' >"$folder/conf/tt.hed"
printf '/home/利用者/My Documents' >"$folder/conf/dpath.hed"
cp -- "$folder/conf/tt.hed" "$work/tt.saved"
cp -- "$folder/conf/dpath.hed" "$work/dpath.saved"
tt_inode=$(inode "$folder/conf/tt.hed")
dpath_inode=$(inode "$folder/conf/dpath.hed")
printf '新しい操作方法\n' >"$share/readme.txt"
rm -- "$folder/conf/texteditor.txt"
launch "$home" -
check "later start: the launcher succeeds" [ "$status" -eq 0 ]
check "later start: tt.hed is byte-identical" same_file "$work/tt.saved" "$folder/conf/tt.hed"
check "later start: dpath.hed is byte-identical" same_file "$work/dpath.saved" "$folder/conf/dpath.hed"
check "later start: tt.hed is the same file, not a copy" [ "$(inode "$folder/conf/tt.hed")" = "$tt_inode" ]
check "later start: dpath.hed is the same file, not a copy" \
  [ "$(inode "$folder/conf/dpath.hed")" = "$dpath_inode" ]
check "later start: a newer shipped readme.txt replaces the old copy" \
  same_file "$share/readme.txt" "$folder/conf/readme.txt"
check "later start: a deleted texteditor.txt is copied again" \
  same_file "$share/texteditor.txt" "$folder/conf/texteditor.txt"
check "later start: the program runs in the user's folder" started_in "$folder"

# --- A conf/ that exists without the data (a key stamp brought from another machine).
home2="$work/home2"
mkdir -p -- "$home2/.local/share/qevra/conf"
printf '20200101000000' >"$home2/.local/share/qevra/conf/tt.hed"
launch "$home2" -
check "existing conf/: the brought key stamp is kept" \
  [ "$(cat "$home2/.local/share/qevra/conf/tt.hed")" = 20200101000000 ]
check "existing conf/: the data is copied beside it" \
  same_file "$share/readme.txt" "$home2/.local/share/qevra/conf/readme.txt"

# --- XDG_DATA_HOME: an absolute one is used, a relative one is ignored.
xdg="$work/データ の 場所"
launch "$home2" "$xdg"
check "XDG_DATA_HOME with spaces: the folder is made under it" [ -d "$xdg/qevra/conf" ]
check "XDG_DATA_HOME with spaces: the program runs there" started_in "$xdg/qevra"
home3="$work/home3"
mkdir -p -- "$home3"
(cd -- "$work" && launch "$home3" "relative data")
check "relative XDG_DATA_HOME: it is ignored" [ ! -e "$work/relative data" ]
check "relative XDG_DATA_HOME: HOME's data folder is used" [ -d "$home3/.local/share/qevra/conf" ]

# --- A missing shipped file: the launcher stops before it starts anything.
mv -- "$share/favicon.ico" "$work/favicon.away"
launch "$home" -
check "missing shipped file: the launcher fails" [ "$status" -ne 0 ]
check "missing shipped file: the program is not started" [ ! -e "$log/cwd" ]
check "missing shipped file: the launcher says which" grep -q favicon.ico "$log/stderr"
check "missing shipped file: tt.hed is untouched" same_file "$work/tt.saved" "$folder/conf/tt.hed"
mv -- "$work/favicon.away" "$share/favicon.ico"

# --- The installed layout, with nothing pointed elsewhere: <prefix>/bin holds the launcher
# and qevra, <prefix>/share/qevra/conf the data. The launcher is found on PATH through a
# link in another folder, and qevra is not on PATH, so it must be found beside the
# launcher's real file.
prefix="$work/インストール 先/usr"
mkdir -p -- "$prefix/bin" "$prefix/share/qevra"
cp -- "$launcher" "$prefix/bin/qevra-launch"
cp -- "$fake" "$prefix/bin/qevra"
make_share "$prefix/share/qevra/conf"
printf 'installed readme\n' >"$prefix/share/qevra/conf/readme.txt"
links="$work/リンク 置き場"
mkdir -p -- "$links"
ln -s -- "$prefix/bin/qevra-launch" "$links/qevra-launch"
home4="$work/home4"
mkdir -p -- "$home4"
rm -f -- "$log/cwd" "$log/conf"
(
  unset XDG_DATA_HOME QEVRA_SHARE_DIR QEVRA_PROGRAM
  export HOME="$home4" QEVRA_TEST_LOG="$log" PATH="$links:$PATH"
  cd -- "$work" && qevra-launch
) 2>"$log/stderr"
status=$?
check "installed layout: the launcher succeeds" [ "$status" -eq 0 ]
check "installed layout: the data comes from share/qevra/conf" \
  same_file "$prefix/share/qevra/conf/readme.txt" "$home4/.local/share/qevra/conf/readme.txt"
check "installed layout: the qevra beside the launcher runs in the user's folder" \
  started_in "$home4/.local/share/qevra"

# --- Files: each argument reaches the program as an absolute path after "--", made against
# the folder the launcher was started in, whatever it looks like.
started="$work/開始 フォルダ"
mkdir -p -- "$started/sub"
rm -f -- "$log/args"
(
  export HOME="$home" QEVRA_SHARE_DIR="$share" QEVRA_PROGRAM="$fake" QEVRA_TEST_LOG="$log"
  unset XDG_DATA_HOME
  cd -- "$started" && "$launcher" -- "a b.txt" "-x.txt" "sub/報告.docx" "/abs/c.csv" "--" \
    "$(printf 'new\nline.txt')"
) 2>"$log/stderr"
status=$?
check "files: the launcher succeeds" [ "$status" -eq 0 ]
real_started=$(cd -- "$started" && pwd)
printf '%s\n' -- "$real_started/a b.txt" "$real_started/-x.txt" "$real_started/sub/報告.docx" \
  /abs/c.csv "$real_started/--" "$real_started/new" "line.txt" >"$work/args.want"
check "files: relative paths become absolute ones, after --, in their order" \
  same_file "$work/args.want" "$log/args"
check "files: the program runs in the user's folder" started_in "$folder"

(
  export HOME="$home" QEVRA_SHARE_DIR="$share" QEVRA_PROGRAM="$fake" QEVRA_TEST_LOG="$log"
  unset XDG_DATA_HOME
  "$launcher"
) 2>"$log/stderr"
check "no files: the program gets only --" [ "$(cat "$log/args")" = -- ]

printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
