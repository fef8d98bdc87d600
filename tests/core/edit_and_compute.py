"""Run by libreoffice.py: edits the first sheet of workbooks as a teacher would, recalculates,
and prints what every sheet then holds. Jobs are separated by "--", all run in one office.

    libreoffice.py run edit_and_compute.py BOOK [--locale=fr-FR] [--pdf=OUT.pdf] [--save=OUT.xlsx]
                                           EDIT ... [-- …]

Edits, applied in order:
    +N          inserts an empty row before the sheet's row N (1-based), as "Insérer des lignes
                au-dessus" does
    N>M         copies row N onto row M, formulas following as when the teacher copies a row
    CELL=TEXT   types TEXT into CELL: "0.5" and "50%" are numbers, "'12%" and anything else
                a text; CELL may name another sheet ("Compétences!C5")
    ?CELL       asks the input rule whether what CELL holds is valid (CELL the top-left cell
                of the rule's range); the answer goes to "valid" in the output
    SORT        sorts the sheet's auto-filter range by its last column (the copy's total),
                descending, as the filter's drop-down does
--save stores the edited workbook, for another program to compute.
--locale sets the office's locale (Outils > Options > Langue > Paramètre régional, which reads
and writes numbers in text, as in a criterion) and the document's language, before loading.

Output: a JSON array, one object per job: {"sheets": [...], "cells": {sheet: {"C5": {"v":
value, "s": text shown, "e": error code, "empty": bool}}}, "valid": {"C5": true|false}}.
"""

import json
import os

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.lang import Locale

from fill_and_compute import sheet_cells


def store_pdf(document, pdf):
    p = PropertyValue()
    p.Name = "FilterName"
    p.Value = "calc_pdf_Export"
    document.storeToURL(uno.systemPathToFileUrl(os.path.abspath(pdf)), (p,))


def run_job(office, args):
    for item in args[1:]:
        if item.startswith("--locale="):
            office._set("/org.openoffice.Setup/L10N", ooSetupSystemLocale=item[len("--locale="):])
    document = office.load(args[0])
    pdf = None
    save = None
    valid = {}
    try:
        first = document.Sheets.getByIndex(0)
        for item in args[1:]:
            if item.startswith("--locale="):
                language, country = item[len("--locale="):].split("-")
                document.CharLocale = Locale(language, country, "")
            elif item.startswith("--pdf="):
                pdf = item[len("--pdf="):]
            elif item.startswith("--save="):
                save = item[len("--save="):]
            elif item.startswith("+"):
                first.Rows.insertByIndex(int(item[1:]) - 1, 1)
            elif ">" in item and "=" not in item:
                source, target = (int(n) - 1 for n in item.split(">"))
                area = first.getCellRangeByPosition(0, source, 200, source).getRangeAddress()
                destination = first.getCellByPosition(0, target).getCellAddress()
                first.copyRange(destination, area)
            elif item == "SORT":
                sort_by_total(document, first)
            elif item.startswith("?"):
                valid[item[1:]] = validity(document, first, item[1:])
            else:
                ref, text = item.split("=", 1)
                sheet = first
                if "!" in ref:
                    name, ref = ref.split("!", 1)
                    sheet = document.Sheets.getByName(name)
                type_into(sheet, ref, text)
        document.calculateAll()
        sheets = [document.Sheets.getByIndex(i) for i in range(document.Sheets.getCount())]
        result = {
            "sheets": [sheet.getName() for sheet in sheets],
            "cells": {sheet.getName(): sheet_cells(sheet) for sheet in sheets},
            "valid": valid,
        }
        if pdf:
            store_pdf(document, pdf)
        if save:
            office.store(document, save)
        return result
    finally:
        document.close(True)


def sort_by_total(document, sheet):
    """Sorts the auto-filter range by its last column (the copy's total), descending, as the
    filter's drop-down does. Returns the range and whether LibreOffice keeps its first row as a
    header."""
    area = document.getPropertyValue("UnnamedDatabaseRanges").getByTable(0).getDataArea()
    cells = sheet.getCellRangeByPosition(area.StartColumn, area.StartRow, area.EndColumn,
                                         area.EndRow)
    field = uno.createUnoStruct("com.sun.star.table.TableSortField")
    field.Field = area.EndColumn - area.StartColumn
    field.IsAscending = False
    descriptor = cells.createSortDescriptor()
    contains_header = None
    for p in descriptor:
        if p.Name == "ContainsHeader":
            contains_header = p.Value
        elif p.Name == "SortFields":
            p.Value = uno.Any("[]com.sun.star.table.TableSortField", (field,))
    uno.invoke(cells, "sort", (descriptor,))
    return cells, contains_header


def type_into(sheet, ref, text):
    """As typing into the cell: "0.5" and "50%" are numbers, anything else a text; a leading
    apostrophe keeps a text that reads as a number ("'12%")."""
    cell = sheet.getCellRangeByName(ref)
    if text.startswith("'"):
        cell.setString(text[1:])
        return
    try:
        cell.setValue(float(text[:-1]) / 100 if text.endswith("%") else float(text))
    except ValueError:
        cell.setString(text)


def validity(document, sheet, ref):
    """Whether the cell's input rule accepts what the cell holds: the rule's condition computed
    in a scratch cell. The condition is written for the top-left cell of the rule's range, so
    only that cell can be asked."""
    rule = sheet.getCellRangeByName(ref).Validation
    scratch = sheet.getCellRangeByName("ZZ1000")
    scratch.setFormula("=" + rule.getFormula1())
    document.calculateAll()
    accepted = scratch.getError() == 0 and scratch.getValue() != 0
    scratch.setString("")
    return accepted


def main(office, args):
    jobs = [[]]
    for item in args:
        if item == "--":
            jobs.append([])
        else:
            jobs[-1].append(item)
    print(json.dumps([run_job(office, job) for job in jobs if job], ensure_ascii=False))
