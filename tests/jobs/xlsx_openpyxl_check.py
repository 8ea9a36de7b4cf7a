"""tests/jobs/xlsx_openpyxl_check.py: a workbook as a Python office script writes it.

  make <file>                   writes the workbook with openpyxl
  check <original> <an> <fu>    reads the three with openpyxl: the an_ workbook has digits
                                where the texts were and the rest as it was; the fu_
                                workbook is the original again, formulas, dates, panes,
                                filter, picture and conditional formats included

Needs Debian's python3-openpyxl and python3-pil (run with /usr/bin/python3).
"""
import datetime
import io
import re
import sys

import openpyxl
from openpyxl.drawing.image import Image
from openpyxl.formatting.rule import CellIsRule, ColorScaleRule, DataBarRule
from openpyxl.worksheet.datavalidation import DataValidation
from PIL import Image as PilImage

TEXTS = {"A1": "品名", "B1": "数量", "C1": "単価", "D1": "日付", "A2": "鉛筆", "A3": "消しゴム 𠮷"}


def make(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "売上"
    for ref, text in TEXTS.items():
        sheet[ref] = text
    sheet["B2"], sheet["C2"] = 12, 80.5
    sheet["B3"], sheet["C3"] = 3, 100
    sheet["D2"] = datetime.datetime(2024, 4, 1)
    sheet["D3"] = datetime.date(2024, 5, 2)
    sheet["E2"] = "=B2*C2"
    sheet["E3"] = "=B3*C3"
    sheet["E4"] = "=SUM(E2:E3)"
    sheet.freeze_panes = "B2"
    sheet.auto_filter.ref = "A1:E3"
    sheet.conditional_formatting.add(
        "C2:C3", ColorScaleRule(start_type="min", start_color="FFF8696B", end_type="max",
                                end_color="FF63BE7B"))
    sheet.conditional_formatting.add(
        "B2:B3", CellIsRule(operator="greaterThan", formula=["10"], fill=None))
    sheet.conditional_formatting.add(
        "E2:E3", DataBarRule(start_type="min", end_type="max", color="FF638EC6"))
    validation = DataValidation(type="whole", operator="between", formula1="0", formula2="99",
                                prompt="個数", error="0から99")
    validation.add("B2:B3")
    sheet.add_data_validation(validation)
    picture = io.BytesIO()
    PilImage.new("RGB", (8, 6), (200, 30, 30)).save(picture, format="PNG")
    picture.seek(0)
    sheet.add_image(Image(picture), "G2")
    second = book.create_sheet("メモ")
    second["A1"] = "二枚目"
    book.save(path)


def summary(path):
    """What the check compares, per sheet."""
    book = openpyxl.load_workbook(path)
    out = {}
    for sheet in book.worksheets:
        cells = {c.coordinate: c.value for row in sheet.iter_rows() for c in row
                 if c.value is not None}
        rules = sorted((str(r), rule.type, rule.operator, tuple(rule.formula or ()))
                       for r, rules in sheet.conditional_formatting._cf_rules.items()
                       for rule in rules)
        validations = sorted((str(v.sqref), v.type, v.operator, v.formula1, v.formula2)
                             for v in sheet.data_validations.dataValidation)
        images = [(i.anchor._from.col, i.anchor._from.row, len(i._data())) for i in sheet._images]
        out[sheet.title] = {
            "cells": cells,
            "panes": sheet.freeze_panes,
            "filter": sheet.auto_filter.ref,
            "rules": rules,
            "validations": validations,
            "images": images,
        }
    return out


def check(original_path, an_path, fu_path):
    original, an, fu = summary(original_path), summary(an_path), summary(fu_path)
    failures = []
    if fu != original:
        for name in original:
            for key, value in original[name].items():
                if fu.get(name, {}).get(key) != value:
                    failures.append("fu_ %s %s: %r, the original %r"
                                    % (name, key, fu.get(name, {}).get(key), value))
    first = original["売上"]
    if not first["images"] or not first["rules"] or first["panes"] != "B2":
        failures.append("the original lacks what the check is about: %r" % first)
    if first["cells"]["E4"] != "=SUM(E2:E3)" or not isinstance(first["cells"]["D2"],
                                                               datetime.datetime):
        failures.append("the original's formula or date is not what openpyxl wrote")
    for name in original:
        for ref, value in original[name]["cells"].items():
            got = an[name]["cells"].get(ref)
            if isinstance(value, str) and not value.startswith("="):
                if not (isinstance(got, str) and re.fullmatch(r"(?:[0-9]{200})+", got)):
                    failures.append("an_ %s %s: %r is no digit string" % (name, ref, got))
            elif got != value:
                failures.append("an_ %s %s: %r, the original %r" % (name, ref, got, value))
        for key in ("panes", "filter", "rules", "validations", "images"):
            if an[name][key] != original[name][key]:
                failures.append("an_ %s %s: %r, the original %r"
                                % (name, key, an[name][key], original[name][key]))
    for failure in failures:
        print(failure)
    print("%s: %d differences" % (fu_path, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "check":
        sys.exit(check(*sys.argv[2:]))
    else:
        sys.exit(__doc__)
