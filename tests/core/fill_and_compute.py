"""Run by libreoffice.py: types rates into the first sheet of workbooks as the teacher would,
recalculates, and prints what every sheet then holds. Jobs are separated by "--", all run in
one office.

    libreoffice.py run fill_and_compute.py BOOK [--stored] [--pdf=OUT.pdf] CELL=RATE ... [-- …]

--stored reads the results stored in the file, without typing nor recalculating anything.
--pdf prints the workbook to OUT.pdf as LibreOffice lays its pages out, to look at.

Output: a JSON array, one object per job: {"sheets": [names in order], "cells": {sheet: {"C5":
{"v": value, "s": text shown, "e": error code (0 for none), "empty": true when the cell shows
nothing and holds no error}}}}. Cells holding nothing at all are left out.
"""

import json
import os

import uno
from com.sun.star.beans import PropertyValue


def column_name(col):
    name = ""
    col += 1
    while col > 0:
        col, rest = divmod(col - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def sheet_cells(sheet):
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    end = cursor.getRangeAddress()
    cells = {}
    for row in range(end.EndRow + 1):
        for col in range(end.EndColumn + 1):
            cell = sheet.getCellByPosition(col, row)
            if cell.getType().value == "EMPTY":
                continue
            shown = cell.getString()
            cells[column_name(col) + str(row + 1)] = {
                "v": cell.getValue(), "s": shown, "e": cell.getError(),
                "empty": shown == "" and cell.getError() == 0}
    return cells


def run_job(office, args):
    stored = "--stored" in args
    pdf = None
    rates = []
    for item in args[1:]:
        if item.startswith("--pdf="):
            pdf = item[len("--pdf="):]
        elif item != "--stored":
            rates.append(item)
    document = office.load(args[0])
    try:
        first = document.Sheets.getByIndex(0)
        for item in rates:
            ref, value = item.split("=", 1)
            first.getCellRangeByName(ref).setValue(float(value))
        if not stored:
            document.calculateAll()
        sheets = [document.Sheets.getByIndex(i) for i in range(document.Sheets.getCount())]
        result = {
            "sheets": [sheet.getName() for sheet in sheets],
            "cells": {sheet.getName(): sheet_cells(sheet) for sheet in sheets},
        }
        if pdf:
            p = PropertyValue()
            p.Name = "FilterName"
            p.Value = "calc_pdf_Export"
            document.storeToURL(uno.systemPathToFileUrl(os.path.abspath(pdf)), (p,))
        return result
    finally:
        document.close(True)


def main(office, args):
    jobs = [[]]
    for item in args:
        if item == "--":
            jobs.append([])
        else:
            jobs[-1].append(item)
    print(json.dumps([run_job(office, job) for job in jobs if job], ensure_ascii=False))
