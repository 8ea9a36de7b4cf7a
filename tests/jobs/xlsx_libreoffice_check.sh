#!/usr/bin/env bash
# tests/jobs/xlsx_libreoffice_check.sh <build folder>: a real spreadsheet program opens every
# an_ and fu_ workbook the jobs write. qevra_xlsx_outputs writes a few workbooks and their
# an_ and fu_ workbooks; LibreOffice (headless, one run for all of them) converts every sheet
# of each to CSV; then each an_ cell must show what checks.txt says (digits where the texts
# were, numbers and dates as the original shows them, formulas computed) and each fu_
# workbook must show exactly what its original shows, but the cells checks.txt calls
# "unshown".
set -euo pipefail
build=${1:?usage: $0 <build folder>}
work=$(mktemp -d "${TMPDIR:-/tmp}/qevra-xlsx-check-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build"/tests/qevra_xlsx_outputs "$work/books"
# Every sheet to its own CSV (the last field, -1), UTF-8 (76), formulas as their results.
timeout 300 soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
  --outdir "$work/csv" "$work"/books/*.xlsx >"$work/soffice.log" 2>&1 || {
  cat "$work/soffice.log"
  exit 1
}

python3 - "$work" <<'PY'
import csv, glob, os, re, sys

work = sys.argv[1]

def sheets(stem):
    """The CSV of each sheet of workbook `stem`, by sheet name, as lists of rows."""
    files = sorted(glob.glob(os.path.join(work, "csv", stem + "-*.csv")))
    return {os.path.basename(f)[len(stem) + 1:-4]: list(csv.reader(open(f, encoding="utf-8")))
            for f in files}

def cell(table, row, column):
    try:
        return table[row - 1][column - 1]
    except IndexError:
        return ""

failures = 0
checked = 0
lines = open(os.path.join(work, "books", "checks.txt"), encoding="utf-8").read().split("\n")
names = sorted({line.split()[0] for line in lines if line})
for name in names:
    original = sheets(name)
    an = sheets("an_%s_2024-01-02_03-04-05" % name)
    fu = sheets("fu_%s_2024-02-03_04-05-06" % name)
    if not original or list(an) != list(original) or list(fu) != list(original):
        print("%s: sheets differ: %s / %s / %s" % (name, list(original), list(an), list(fu)))
        failures += 1
        continue
    # Cells LibreOffice cannot show as the file holds them (a lone surrogate, a formula
    # naming another workbook): not compared between the fu_ workbook and the original.
    for line in lines:
        fields = line.split()
        if fields and fields[0] == name and fields[4] == "unshown":
            for table in (original, fu):
                rows = table.get(fields[1], [])
                row, column = int(fields[2]), int(fields[3])
                if row <= len(rows) and column <= len(rows[row - 1]):
                    rows[row - 1][column - 1] = ""
    if fu != original:
        print("%s: the fu_ workbook does not show what the original shows" % name)
        failures += 1
    for line in lines:
        fields = line.split()
        if not fields or fields[0] != name:
            continue
        sheet, row, column, rule = fields[1], int(fields[2]), int(fields[3]), fields[4]
        if rule == "unshown":
            continue
        got = cell(an[sheet], row, column)
        if rule == "same":
            ok = got == cell(original[sheet], row, column) and got != ""
        elif rule == "digits":
            ok = re.fullmatch(r"(?:[0-9]{200})+", got) is not None
        else:
            suffix = rule[len("digits+"):]
            ok = re.fullmatch(r"(?:[0-9]{200})+" + re.escape(suffix), got) is not None
        checked += 1
        if not ok:
            print("%s %s %s:%s: %s, but the an_ workbook shows %r" % (name, sheet, row, column, rule, got[:60]))
            failures += 1
print("%d passed, %d failed" % (checked - failures if checked >= failures else 0, failures))
sys.exit(1 if failures else 0)
PY
