#!/usr/bin/env bash
# tests/jobs/xlsx_openpyxl_check.sh <build folder>: a workbook written by openpyxl, as Python
# office scripts write them (formulas without results, dates, frozen panes, a filter, a
# picture, conditional formats, a validation), goes through both jobs; openpyxl then finds
# digits in the an_ workbook where the texts were and everything else as it was, and the
# original again in the fu_ workbook.
set -euo pipefail
build=${1:?usage: $0 <build folder>}
here=$(dirname "$0")
python=${QEVRA_PYTHON:-/usr/bin/python3}
work=$(mktemp -d "${TMPDIR:-/tmp}/qevra-openpyxl-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$python" "$here/xlsx_openpyxl_check.py" make "$work/sales.xlsx"
mapfile -t outputs < <("$build"/tests/qevra_xlsx_outputs --round-trip "$work/sales.xlsx")
"$python" "$here/xlsx_openpyxl_check.py" check "$work/sales.xlsx" "${outputs[0]}" "${outputs[1]}"
