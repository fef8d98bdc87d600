"""Writes the correction grid of a project file with python3-openpyxl, as notagrille-cli export
writes it, to compare the two. Run with Debian's interpreter:

    /usr/bin/python3 bench/openpyxl_grid.py [OUTPUT.xlsx] [REPETITIONS] [PROJECT.ng.json]

(the project is bench/largest_project.ng.json unless named) and prints the median wall and CPU
times of the repetitions in milliseconds, reading the project included. Written as a careful
user of openpyxl writes it: every style object is made once and shared by the cells, and the
rate cells' validation is given by ranges, not cell by cell.
"""

import json
import os
import statistics
import sys
import time

from openpyxl import Workbook
from openpyxl.formatting.rule import CellIsRule, Rule
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.utils import get_column_letter
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.properties import PageSetupProperties

# The "bleu" palette.
PALETTE = dict(header="176B9B", rubric="3E92E3", exercise_total="DCE8F2",
               grand_total="245B84", stripe="F5F7FA", border="D5DDE5", white="FFFFFF",
               black="17212B")
DEFAULT_PROJECT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                               "largest_project.ng.json")


def read_project(path):
    """(title, [(exercise name, [(label, points)])], [(last name, first name)])."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    exercises = [(e["name"], [(q["label"], float(q["points"])) for q in e["questions"]])
                 for e in data["exercises"]]
    if data.get("student_mode") == "named":
        students = [(s["last_name"], s["first_name"]) for s in data["students"]]
    else:
        count = data.get("anonymous_count", 35)
        students = [("NOM_%d" % i, "Prénom_%d" % i) for i in range(1, count + 1)]
    return data["title"], exercises, students


def fitted_width(length, lowest, highest):
    return max(lowest, min(highest, length + 2))


def write_grid(path, project):
    title, exercises, students = project
    p = PALETTE
    fills = {}

    def fill(color):
        if color not in fills:
            fills[color] = PatternFill(fill_type="solid", start_color=color, end_color=color)
        return fills[color]

    side = Side(style="thin", color=p["border"])
    grid = Border(left=side, right=side, top=side, bottom=side)
    centred = Alignment(horizontal="center", vertical="center", wrap_text=True)
    left = Alignment(horizontal="left", vertical="center")
    white_bold = Font(name="Calibri", sz=11, bold=True, color=p["white"])
    dark_bold = Font(name="Calibri", sz=11, bold=True, color=p["black"])

    def style(cell, fill_color, font=None, align=None, border=True, number_format=None):
        cell.fill = fill(fill_color)
        if font is not None:
            cell.font = font
        if align is not None:
            cell.alignment = align
        if border:
            cell.border = grid
        if number_format:
            cell.number_format = number_format

    book = Workbook()
    ws = book.active
    ws.title = "Correction"
    n = len(students)
    end = 4 + n
    avg = 5 + n

    for ref, text in (("A2", "NOM"), ("B2", "Prénom")):
        ws[ref] = text
        style(ws[ref], p["header"], white_bold, centred)
    ws.merge_cells("A3:B3")
    ws.merge_cells("A4:B4")
    ws["A3"] = "QUESTIONS"
    ws["A4"] = "BARÈME"
    for ref in ("A3", "B3"):
        style(ws[ref], p["header"], white_bold, centred)
    for ref in ("A4", "B4"):
        style(ws[ref], p["rubric"], white_bold, centred)

    columns = []
    col = 3
    for name, questions in exercises:
        first = col
        for label, points in questions:
            c = ws.cell(row=3, column=col, value=label)
            style(c, p["header"], white_bold, centred)
            c = ws.cell(row=4, column=col, value=points)
            style(c, p["rubric"], white_bold, centred, number_format="0.00")
            col += 1
        last = col - 1
        total = col
        col += 1
        fl, ll, tl = get_column_letter(first), get_column_letter(last), get_column_letter(total)
        c = ws.cell(row=3, column=total, value="TOTAL")
        style(c, p["exercise_total"], dark_bold, centred)
        c = ws.cell(row=4, column=total, value="=SUM(%s4:%s4)" % (fl, ll))
        style(c, p["exercise_total"], dark_bold, centred, number_format="0.00")
        ws.merge_cells("%s2:%s2" % (fl, tl))
        c = ws.cell(row=2, column=first, value=name)
        style(c, p["header"], white_bold, centred)
        columns.append((first, last, total, fl, ll, tl))
    grand = col
    gl = get_column_letter(grand)
    for row, value in ((2, "COPIE"), (3, "TOTAL")):
        style(ws.cell(row=row, column=grand, value=value), p["grand_total"], white_bold, centred)
    c = ws.cell(row=4, column=grand, value="=" + "+".join("%s4" % e[5] for e in columns))
    style(c, p["grand_total"], white_bold, centred, number_format="0.00")

    rule = DataValidation(type="decimal", operator="between", formula1="0", formula2="1",
                          allow_blank=True, showInputMessage=True,
                          promptTitle="Pourcentage de réussite",
                          prompt="Entrer une valeur comprise entre 0 % et 100 %.",
                          showErrorMessage=True, errorStyle="stop", errorTitle="Valeur invalide",
                          error="La valeur doit être comprise entre 0 % et 100 %.")
    ws.add_data_validation(rule)
    for first, last, total, fl, ll, tl in columns:
        rule.add("%s5:%s%d" % (fl, ll, end))

    for i, (last_name, first_name) in enumerate(students):
        row = 5 + i
        stripe = p["white"] if i % 2 == 0 else p["stripe"]
        style(ws.cell(row=row, column=1, value=last_name), stripe, None, left)
        style(ws.cell(row=row, column=2, value=first_name), stripe, None, left)
        for first, last, total, fl, ll, tl in columns:
            for c in range(first, last + 1):
                style(ws.cell(row=row, column=c), stripe, None, centred, number_format="0%")
            if first == last:
                points = "%s%d*$%s$4" % (fl, row, fl)
            else:
                points = "SUMPRODUCT(%s%d:%s%d,$%s$4:$%s$4)" % (fl, row, ll, row, fl, ll)
            c = ws.cell(row=row, column=total, value="=ROUND(ROUND(%s,9)*4,0)/4" % points)
            style(c, p["exercise_total"], dark_bold, centred, number_format="0.00")
        c = ws.cell(row=row, column=grand,
                    value="=" + "+".join("%s%d" % (e[5], row) for e in columns))
        style(c, p["grand_total"], white_bold, centred, number_format="0.00")

    ws.merge_cells("A%d:B%d" % (avg, avg))
    ws.cell(row=avg, column=1, value="MOYENNES")
    style(ws.cell(row=avg, column=1), p["stripe"], dark_bold, centred)
    style(ws.cell(row=avg, column=2), p["stripe"])
    totals = {e[2] for e in columns}
    for c in range(3, grand + 1):
        letter = get_column_letter(c)
        cell = ws.cell(row=avg, column=c, value="=AVERAGE(%s5:%s%d)" % (letter, letter, end))
        if c == grand:
            style(cell, p["grand_total"], white_bold, centred, number_format="0.00")
        elif c in totals:
            style(cell, p["exercise_total"], dark_bold, centred, number_format="0.00")
        else:
            style(cell, p["stripe"], dark_bold, centred, number_format="0%")

    ws.merge_cells("A1:%s1" % gl)
    ws["A1"] = title
    ws["A1"].font = Font(name="Aptos Display", size=18, bold=True, color=p["black"])
    ws["A1"].fill = fill(p["white"])
    ws["A1"].alignment = centred

    for row in range(2, avg + 1):
        ws.row_dimensions[row].height = 21
    ws.column_dimensions["A"].width = fitted_width(max(len(s[0]) for s in students), 18, 32)
    ws.column_dimensions["B"].width = fitted_width(max(len(s[1]) for s in students), 14, 28)
    for (first, last, total, fl, ll, tl), (name, questions) in zip(columns, exercises):
        for c, (label, points) in zip(range(first, last + 1), questions):
            ws.column_dimensions[get_column_letter(c)].width = fitted_width(len(label), 9, 18)
        ws.column_dimensions[tl].width = 11
    ws.column_dimensions[gl].width = 12

    # The blank rule needs a format, empty, or Gnumeric ignores it; openpyxl leaves an empty
    # one out unless its index is given.
    unchanged = book._differential_styles.add(DifferentialStyle())
    bands = [
        ("lessThan", ["0.4"], "FCE4D6", "E32400"),
        ("between", ["0.4", "0.75"], "FFF2CC", "C77800"),
        ("greaterThan", ["0.75"], "E8F4E2", "3D8728"),
    ]
    band_looks = [(operator, formula, fill(back), Font(bold=True, color=text))
                  for operator, formula, back, text in bands]
    for first, last, total, fl, ll, tl in columns:
        target = "%s5:%s%d" % (fl, ll, avg)
        blank = "IF(ISERROR(%s5),TRUE,LEN(TRIM(%s5))=0)" % (fl, fl)
        blank_rule = Rule(type="expression", formula=[blank], stopIfTrue=True)
        blank_rule.dxfId = unchanged
        ws.conditional_formatting.add(target, blank_rule)
        for operator, formula, band_fill, band_font in band_looks:
            ws.conditional_formatting.add(target, CellIsRule(
                operator=operator, formula=formula, fill=band_fill, font=band_font))

    ws.freeze_panes = "C5"
    ws.auto_filter.ref = "A4:%s%d" % (gl, end)
    ws.sheet_view.showGridLines = False
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.sheet_properties.pageSetUpPr = PageSetupProperties(fitToPage=True)
    book.save(path)


def main(argv):
    output = argv[1] if len(argv) > 1 else "/tmp/openpyxl_grid.xlsx"
    repetitions = int(argv[2]) if len(argv) > 2 else 3
    project_path = argv[3] if len(argv) > 3 else DEFAULT_PROJECT
    wall = []
    cpu = []
    for _ in range(repetitions):
        start, start_cpu = time.perf_counter(), time.process_time()
        write_grid(output, read_project(project_path))
        wall.append((time.perf_counter() - start) * 1000)
        cpu.append((time.process_time() - start_cpu) * 1000)
    print("openpyxl, %d runs: median %.0f ms wall, %.0f ms CPU" % (
        repetitions, statistics.median(wall), statistics.median(cpu)))


if __name__ == "__main__":
    main(sys.argv)
