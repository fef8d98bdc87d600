"""Writes the largest correction grid (the project of BM_ExportLargestProject) with openpyxl, to
compare with export_project. Run by hand with Debian's interpreter:

    /usr/bin/python3 bench/openpyxl_grid.py [OUTPUT.xlsx] [REPETITIONS]

prints the median wall and CPU times of the repetitions in milliseconds.
"""

import statistics
import sys
import time

from openpyxl import Workbook
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.properties import PageSetupProperties

PALETTE = dict(header="176B9B", rubric="3E92E3", exercise_total="DCE8F2",
               grand_total="245B84", stripe="F5F7FA", border="D5DDE5", white="FFFFFF",
               black="17212B")


def largest_project():
    exercises = []
    for e in range(40):
        count = 7 if e < 10 else 6
        # The third and fourth questions are sub-questions: Q1, Q2, Q3a, Q3b, Q4, …
        labels = ["Q1", "Q2", "Q3a", "Q3b", "Q4", "Q5", "Q6"][:count]
        questions = [(label, 0.5 * (1 + q % 4)) for q, label in enumerate(labels)]
        exercises.append(("EXERCICE %d" % (e + 1), questions))
    students = [("LEFÈVRE-DUPRÉ %d" % s, "Éléonore-Anaïs %d" % s) for s in range(1, 501)]
    return "Évaluation commune de fin d'année — mathématiques", exercises, students


def fill(color):
    return PatternFill(fill_type="solid", start_color=color, end_color=color)


def write_grid(path):
    title, exercises, students = largest_project()
    p = PALETTE
    side = Side(style="thin", color=p["border"])
    grid = Border(left=side, right=side, top=side, bottom=side)
    centred = Alignment(horizontal="center", vertical="center", wrap_text=True)
    left = Alignment(horizontal="left", vertical="center", wrap_text=False)
    white_bold = Font(bold=True, color=p["white"])
    dark_bold = Font(bold=True, color=p["black"])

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
    ws["A3"] = "QUESTIONS"
    ws["A4"] = "BARÈME"
    for ref in ("A3", "B3"):
        style(ws[ref], p["header"], white_bold, centred)
    for ref in ("A4", "B4"):
        style(ws[ref], p["rubric"], white_bold, centred)
    ws.merge_cells("A3:B3")
    ws.merge_cells("A4:B4")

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
    # One range per exercise's block of rate cells: adding the cells one by one makes openpyxl
    # quadratic (minutes for this grid), which would flatter the comparison.
    for first, last, total, fl, ll, tl in columns:
        rule.add("%s5:%s%d" % (fl, ll, end))

    for i, (last_name, first_name) in enumerate(students):
        row = 5 + i
        stripe = p["white"] if i % 2 == 0 else p["stripe"]
        style(ws.cell(row=row, column=1, value=last_name), stripe, None, left)
        style(ws.cell(row=row, column=2, value=first_name), stripe, None, left)
        for first, last, total, fl, ll, tl in columns:
            for c in range(first, last + 1):
                cell = ws.cell(row=row, column=c)
                style(cell, stripe, None, centred, number_format="0%")
            c = ws.cell(row=row, column=total, value="=ROUND(SUMPRODUCT(%s%d:%s%d,$%s$4:$%s$4)*4,0)/4"
                        % (fl, row, ll, row, fl, ll))
            style(c, p["exercise_total"], dark_bold, centred, number_format="0.00")
        c = ws.cell(row=row, column=grand, value="=" + "+".join("%s%d" % (e[5], row) for e in columns))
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
    ws.column_dimensions["A"].width = max(18, min(32, max(len(s[0]) for s in students) + 2))
    ws.column_dimensions["B"].width = max(14, min(28, max(len(s[1]) for s in students) + 2))
    for (first, last, total, fl, ll, tl), (name, questions) in zip(columns, exercises):
        for c, (label, points) in zip(range(first, last + 1), questions):
            ws.column_dimensions[get_column_letter(c)].width = max(9, min(18, len(label) + 2))
        ws.column_dimensions[tl].width = 11
    ws.column_dimensions[gl].width = 12

    for first, last, total, fl, ll, tl in columns:
        target = "%s5:%s%d" % (fl, ll, avg)
        ws.conditional_formatting.add(target, CellIsRule(
            operator="lessThan", formula=["0.4"], fill=fill("FCE4D6"),
            font=Font(bold=True, color="E32400")))
        ws.conditional_formatting.add(target, CellIsRule(
            operator="between", formula=["0.4", "0.75"], fill=fill("FFF2CC"),
            font=Font(bold=True, color="C77800")))
        ws.conditional_formatting.add(target, CellIsRule(
            operator="greaterThan", formula=["0.75"], fill=fill("E8F4E2"),
            font=Font(bold=True, color="3D8728")))

    ws.freeze_panes = "C5"
    ws.auto_filter.ref = "A2:%s%d" % (gl, end)
    ws.sheet_view.showGridLines = False
    ws.page_setup.orientation = "landscape"
    ws.sheet_properties.pageSetUpPr = PageSetupProperties(fitToPage=True)
    ws.page_setup.fitToWidth = 1
    book.save(path)


def time_runs(name, write, argv):
    """Writes the grid with write(path) as often as argv asks ([OUTPUT.xlsx] [REPETITIONS]) and
    prints the median wall and CPU times in milliseconds."""
    output = argv[1] if len(argv) > 1 else "/tmp/%s_grid.xlsx" % name
    repetitions = int(argv[2]) if len(argv) > 2 else 3
    wall = []
    cpu = []
    for _ in range(repetitions):
        start, start_cpu = time.perf_counter(), time.process_time()
        write(output)
        wall.append((time.perf_counter() - start) * 1000)
        cpu.append((time.process_time() - start_cpu) * 1000)
    print("%s, largest grid, %d runs: median %.0f ms wall, %.0f ms CPU" % (
        name, repetitions, statistics.median(wall), statistics.median(cpu)))


if __name__ == "__main__":
    time_runs("openpyxl", write_grid, sys.argv)
