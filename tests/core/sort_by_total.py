"""Run by libreoffice.py: types rates into a workbook as the teacher would, then sorts the sheet's
auto-filter range by its last column (the copy's total), descending, as the filter's drop-down
does: the range's own header setting decides which row stays in place. Prints as JSON what the
sheet holds before and after.

    libreoffice.py run sort_by_total.py BOOK CELL=RATE ...

Output: {"area": the filter range, "contains_header": bool, "sorted": whether LibreOffice
accepted the sort, "rows_before" and "rows_after": every row of the used area, each a list of
[formula or text, value] per column}.
"""

import json

from edit_and_compute import sort_by_total


def used_rows(sheet):
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    end = cursor.getRangeAddress()
    rows = []
    for row in range(end.EndRow + 1):
        cells = []
        for col in range(end.EndColumn + 1):
            cell = sheet.getCellByPosition(col, row)
            cells.append([cell.getFormula(), cell.getValue()])
        rows.append(cells)
    return rows


def main(office, args):
    document = office.load(args[0])
    sheet = document.Sheets.getByIndex(0)
    for item in args[1:]:
        ref, value = item.split("=", 1)
        sheet.getCellRangeByName(ref).setValue(float(value))
    document.calculateAll()
    before = used_rows(sheet)

    cells, contains_header = sort_by_total(document, sheet)
    document.calculateAll()
    after = used_rows(sheet)
    print(json.dumps({
        "area": cells.AbsoluteName.split(".")[-1].replace("$", ""),
        "contains_header": contains_header,
        "sorted": before != after,
        "rows_before": before,
        "rows_after": after,
    }, ensure_ascii=False))
    document.close(True)
