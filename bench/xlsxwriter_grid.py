"""Writes the correction grid of a project file with python3-xlsxwriter, as notagrille-cli export
writes it, to compare the two. Run with Debian's interpreter:

    /usr/bin/python3 bench/xlsxwriter_grid.py [OUTPUT.xlsx] [REPETITIONS] [PROJECT.ng.json]

(the project is bench/largest_project.ng.json unless named) and prints the median wall and CPU
times of the repetitions in milliseconds, reading the project included. Stands alone: it loads
nothing but xlsxwriter and the standard library, as a program built on xlsxwriter would.
"""

import json
import os
import statistics
import sys
import time

import xlsxwriter
from xlsxwriter.utility import xl_col_to_name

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
    book = xlsxwriter.Workbook(path)
    ws = book.add_worksheet("Correction")

    def fmt(fill, color=None, bold=False, align="center", border=True, num=None):
        props = dict(pattern=1, bg_color="#" + fill)
        if color:
            props["font_color"] = "#" + color
        if bold:
            props["bold"] = True
        if align == "center":
            props.update(align="center", valign="vcenter", text_wrap=True)
        elif align == "left":
            props.update(align="left", valign="vcenter")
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
    names = [fmt(p["white"], align="left"), fmt(p["stripe"], align="left")]
    rates = [fmt(p["white"], num="0%"), fmt(p["stripe"], num="0%")]
    average_label = fmt(p["stripe"], p["black"], True)
    average_second = fmt(p["stripe"], align=None)
    average_rate = fmt(p["stripe"], p["black"], True, num="0%")
    title_format = book.add_format(dict(font_name="Aptos Display", font_size=18, bold=True,
                                        font_color="#" + p["black"], pattern=1,
                                        bg_color="#" + p["white"], align="center",
                                        valign="vcenter", text_wrap=True))
    unchanged = book.add_format()
    low = book.add_format(dict(pattern=1, bg_color="#FCE4D6", fg_color="#FCE4D6",
                               font_color="#E32400", bold=True))
    middle = book.add_format(dict(pattern=1, bg_color="#FFF2CC", fg_color="#FFF2CC",
                                  font_color="#C77800", bold=True))
    high = book.add_format(dict(pattern=1, bg_color="#E8F4E2", fg_color="#E8F4E2",
                                font_color="#3D8728", bold=True))

    n = len(students)
    end = 4 + n  # last student row, 1-based
    avg = 5 + n

    for row in range(1, avg):
        ws.set_row(row, 21)

    # 0-based rows: 0 title, 1 exercises, 2 questions, 3 points, 4.. students.
    ws.write_string(1, 0, "NOM", header)
    ws.write_string(1, 1, "Prénom", header)
    ws.merge_range(2, 0, 2, 1, "QUESTIONS", header)
    ws.merge_range(3, 0, 3, 1, "BARÈME", rubric)

    columns = []
    col = 2
    grand_sum = 0.0
    for name, questions in exercises:
        first = col
        point_sum = 0.0
        for label, points in questions:
            ws.write_string(2, col, label, header)
            ws.write_number(3, col, points, rubric_points)
            point_sum += points
            col += 1
        last = col - 1
        total = col
        col += 1
        fl, ll, tl = xl_col_to_name(first), xl_col_to_name(last), xl_col_to_name(total)
        ws.write_string(2, total, "TOTAL", ex_total)
        ws.write_formula(3, total, "=SUM(%s4:%s4)" % (fl, ll), ex_total_points, point_sum)
        ws.merge_range(1, first, 1, total, name, None)
        ws.write_string(1, first, name, header)
        columns.append((first, last, total, fl, ll, tl))
        grand_sum += point_sum
    grand_col = col
    gl = xl_col_to_name(grand_col)
    ws.write_string(1, grand_col, "COPIE", grand)
    ws.write_string(2, grand_col, "TOTAL", grand)
    ws.write_formula(3, grand_col, "=" + "+".join("%s4" % e[5] for e in columns), grand_points,
                     grand_sum)

    validation = dict(validate="decimal", criteria="between", minimum=0, maximum=1,
                      ignore_blank=True, input_title="Pourcentage de réussite",
                      input_message="Entrer une valeur comprise entre 0 % et 100 %.",
                      error_type="stop", error_title="Valeur invalide",
                      error_message="La valeur doit être comprise entre 0 % et 100 %.")
    for first, last, total, fl, ll, tl in columns:
        ws.data_validation(4, first, end - 1, last, validation)

    for i, (last_name, first_name) in enumerate(students):
        row = 4 + i
        r = row + 1
        stripe = i % 2
        ws.write_string(row, 0, last_name, names[stripe])
        ws.write_string(row, 1, first_name, names[stripe])
        for first, last, total, fl, ll, tl in columns:
            for c in range(first, last + 1):
                ws.write_blank(row, c, None, rates[stripe])
            if first == last:
                points = "%s%d*$%s$4" % (fl, r, fl)
            else:
                points = "SUMPRODUCT(%s%d:%s%d,$%s$4:$%s$4)" % (fl, r, ll, r, fl, ll)
            ws.write_formula(row, total, "=ROUND(ROUND(%s,9)*4,0)/4" % points, ex_total_points, 0)
        ws.write_formula(row, grand_col, "=" + "+".join("%s%d" % (e[5], r) for e in columns),
                         grand_points, 0)

    ws.merge_range(avg - 1, 0, avg - 1, 1, "MOYENNES", average_label)
    ws.write_blank(avg - 1, 1, None, average_second)
    totals = {e[2] for e in columns}
    for c in range(2, grand_col + 1):
        letter = xl_col_to_name(c)
        formula = "=AVERAGE(%s5:%s%d)" % (letter, letter, end)
        if c == grand_col:
            ws.write_formula(avg - 1, c, formula, grand_points, 0)
        elif c in totals:
            ws.write_formula(avg - 1, c, formula, ex_total_points, 0)
        else:
            ws.write_formula(avg - 1, c, formula, average_rate, "")  # gives #DIV/0!

    ws.merge_range(0, 0, 0, grand_col, title, None)
    ws.write_string(0, 0, title, title_format)

    ws.set_column_pixels(0, 0, 7 * fitted_width(max(len(s[0]) for s in students), 18, 32))
    ws.set_column_pixels(1, 1, 7 * fitted_width(max(len(s[1]) for s in students), 14, 28))
    for (first, last, total, fl, ll, tl), (name, questions) in zip(columns, exercises):
        for c, (label, points) in zip(range(first, last + 1), questions):
            ws.set_column_pixels(c, c, 7 * fitted_width(len(label), 9, 18))
        ws.set_column_pixels(total, total, 7 * 11)
    ws.set_column_pixels(grand_col, grand_col, 7 * 12)

    for first, last, total, fl, ll, tl in columns:
        target = (4, first, avg - 1, last)
        blank = "=IF(ISERROR(%s5),TRUE,LEN(TRIM(%s5))=0)" % (fl, fl)
        ws.conditional_format(*target, dict(type="formula", criteria=blank, format=unchanged,
                                            stop_if_true=True))
        ws.conditional_format(*target, dict(type="cell", criteria="<", value=0.4, format=low))
        ws.conditional_format(*target, dict(type="cell", criteria="between", minimum=0.4,
                                            maximum=0.75, format=middle))
        ws.conditional_format(*target, dict(type="cell", criteria=">", value=0.75, format=high))

    ws.freeze_panes(4, 2)
    ws.autofilter(3, 0, end - 1, grand_col)
    ws.hide_gridlines(2)
    ws.set_landscape()
    ws.set_paper(9)  # A4
    ws.fit_to_pages(1, 1)
    book.close()


def main(argv):
    output = argv[1] if len(argv) > 1 else "/tmp/xlsxwriter_grid.xlsx"
    repetitions = int(argv[2]) if len(argv) > 2 else 3
    project_path = argv[3] if len(argv) > 3 else DEFAULT_PROJECT
    wall = []
    cpu = []
    for _ in range(repetitions):
        start, start_cpu = time.perf_counter(), time.process_time()
        write_grid(output, read_project(project_path))
        wall.append((time.perf_counter() - start) * 1000)
        cpu.append((time.process_time() - start_cpu) * 1000)
    print("xlsxwriter, %d runs: median %.0f ms wall, %.0f ms CPU" % (
        repetitions, statistics.median(wall), statistics.median(cpu)))


if __name__ == "__main__":
    main(sys.argv)
