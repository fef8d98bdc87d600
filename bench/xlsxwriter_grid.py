"""Writes the largest correction grid (the project of bench/largest_project.ng.json, the grid of
bench/openpyxl_grid.py) with python3-xlsxwriter, to compare with notagrille-cli export. Run with
Debian's interpreter:

    /usr/bin/python3 bench/xlsxwriter_grid.py [OUTPUT.xlsx] [REPETITIONS]

prints the median wall and CPU times of the repetitions in milliseconds.
"""

import sys

import xlsxwriter
from xlsxwriter.utility import xl_col_to_name

from openpyxl_grid import PALETTE, largest_project, time_runs


def write_grid(path):
    title, exercises, students = largest_project()
    p = PALETTE
    book = xlsxwriter.Workbook(path)
    ws = book.add_worksheet("Correction")

    def fmt(fill, color=None, bold=False, align="center", wrap=True, border=True, num=None,
            **extra):
        props = dict(pattern=1, bg_color="#" + fill, fg_color="#" + fill, align=align,
                    valign="vcenter", text_wrap=wrap, **extra)
        if color:
            props["font_color"] = "#" + color
        if bold:
            props["bold"] = True
        if border:
            props.update(border=1, border_color="#" + p["border"])
        if num:
            props["num_format"] = num
        return book.add_format(props)

    header = fmt(p["header"], p["white"], True)
    rubric = fmt(p["rubric"], p["white"], True)
    rubric_points = fmt(p["rubric"], p["white"], True, num="0.00")
    ex_total = fmt(p["exercise_total"], p["black"], True)
    ex_total_points = fmt(p["exercise_total"], p["black"], True, num="0.00")
    grand = fmt(p["grand_total"], p["white"], True)
    grand_points = fmt(p["grand_total"], p["white"], True, num="0.00")
    names = [fmt(p["white"], align="left", wrap=False), fmt(p["stripe"], align="left", wrap=False)]
    rates = [fmt(p["white"], num="0%"), fmt(p["stripe"], num="0%")]
    average_label = fmt(p["stripe"], p["black"], True)
    average_rate = fmt(p["stripe"], p["black"], True, num="0%")
    title_format = book.add_format(dict(font_name="Aptos Display", font_size=18, bold=True,
                                        font_color="#" + p["black"], pattern=1,
                                        bg_color="#" + p["white"], align="center",
                                        valign="vcenter", text_wrap=True))

    n = len(students)
    end = 4 + n  # last student row, 1-based
    avg = 5 + n

    # 0-based rows: 0 title, 1 exercises, 2 questions, 3 points, 4.. students.
    ws.write(1, 0, "NOM", header)
    ws.write(1, 1, "Prénom", header)
    ws.merge_range(2, 0, 2, 1, "QUESTIONS", header)
    ws.merge_range(3, 0, 3, 1, "BARÈME", rubric)

    columns = []
    col = 2
    for name, questions in exercises:
        first = col
        for label, points in questions:
            ws.write_string(2, col, label, header)
            ws.write_number(3, col, points, rubric_points)
            col += 1
        last = col - 1
        total = col
        col += 1
        fl, ll, tl = xl_col_to_name(first), xl_col_to_name(last), xl_col_to_name(total)
        ws.write_string(2, total, "TOTAL", ex_total)
        ws.write_formula(3, total, "=SUM(%s4:%s4)" % (fl, ll), ex_total_points)
        ws.merge_range(1, first, 1, total, name, header)
        columns.append((first, last, total, fl, ll, tl))
    grand_col = col
    gl = xl_col_to_name(grand_col)
    ws.write_string(1, grand_col, "COPIE", grand)
    ws.write_string(2, grand_col, "TOTAL", grand)
    ws.write_formula(3, grand_col, "=" + "+".join("%s4" % e[5] for e in columns), grand_points)

    for i, (last_name, first_name) in enumerate(students):
        row = 4 + i
        excel_row = row + 1
        stripe = i % 2
        ws.write_string(row, 0, last_name, names[stripe])
        ws.write_string(row, 1, first_name, names[stripe])
        for first, last, total, fl, ll, tl in columns:
            for c in range(first, last + 1):
                ws.write_blank(row, c, None, rates[stripe])
            ws.write_formula(row, total, "=ROUND(SUMPRODUCT(%s%d:%s%d,$%s$4:$%s$4)*4,0)/4"
                             % (fl, excel_row, ll, excel_row, fl, ll), ex_total_points)
        ws.write_formula(row, grand_col,
                         "=" + "+".join("%s%d" % (e[5], excel_row) for e in columns),
                         grand_points)

    ws.merge_range(avg - 1, 0, avg - 1, 1, "MOYENNES", average_label)
    totals = {e[2] for e in columns}
    for c in range(2, grand_col + 1):
        letter = xl_col_to_name(c)
        formula = "=AVERAGE(%s5:%s%d)" % (letter, letter, end)
        if c == grand_col:
            ws.write_formula(avg - 1, c, formula, grand_points)
        elif c in totals:
            ws.write_formula(avg - 1, c, formula, ex_total_points)
        else:
            ws.write_formula(avg - 1, c, formula, average_rate)

    ws.merge_range(0, 0, 0, grand_col, title, title_format)

    for row in range(1, avg):
        ws.set_row(row, 21)
    ws.set_column(0, 0, max(18, min(32, max(len(s[0]) for s in students) + 2)))
    ws.set_column(1, 1, max(14, min(28, max(len(s[1]) for s in students) + 2)))
    for (first, last, total, fl, ll, tl), (name, questions) in zip(columns, exercises):
        for c, (label, points) in zip(range(first, last + 1), questions):
            ws.set_column(c, c, max(9, min(18, len(label) + 2)))
        ws.set_column(total, total, 11)
    ws.set_column(grand_col, grand_col, 12)

    validation = dict(validate="decimal", criteria="between", minimum=0, maximum=1,
                      ignore_blank=True, input_title="Pourcentage de réussite",
                      input_message="Entrer une valeur comprise entre 0 % et 100 %.",
                      error_type="stop", error_title="Valeur invalide",
                      error_message="La valeur doit être comprise entre 0 % et 100 %.")
    # This xlsxwriter version has no multi-range validation: one rule per block of rate cells.
    for first, last, total, fl, ll, tl in columns:
        ws.data_validation(4, first, end - 1, last, validation)

    low = book.add_format(dict(bg_color="#FCE4D6", font_color="#E32400", bold=True))
    middle = book.add_format(dict(bg_color="#FFF2CC", font_color="#C77800", bold=True))
    high = book.add_format(dict(bg_color="#E8F4E2", font_color="#3D8728", bold=True))
    for first, last, total, fl, ll, tl in columns:
        target = (4, first, avg - 1, last)
        ws.conditional_format(*target, dict(type="cell", criteria="<", value=0.4, format=low))
        ws.conditional_format(*target, dict(type="cell", criteria="between", minimum=0.4,
                                            maximum=0.75, format=middle))
        ws.conditional_format(*target, dict(type="cell", criteria=">", value=0.75, format=high))

    ws.freeze_panes(4, 2)
    ws.autofilter(1, 0, end - 1, grand_col)
    ws.hide_gridlines(2)
    ws.set_landscape()
    ws.fit_to_pages(1, 0)
    book.close()


if __name__ == "__main__":
    time_runs("xlsxwriter", write_grid, sys.argv)
