"""Types values into the "Correction" sheet of a workbook with openpyxl, as a teacher fills the
grid, and saves a copy (openpyxl keeps the formulas and stores no computed result).

    fill_grid.py BOOK COPY '{"C5": 0.5, "C7": "ABS", "L12": 9}'
"""

import json
import sys

import openpyxl


def main(argv):
    book, copy, cells = argv[1], argv[2], json.loads(argv[3])
    workbook = openpyxl.load_workbook(book)
    sheet = workbook["Correction"]
    for reference, value in cells.items():
        sheet[reference] = value
    workbook.save(copy)


if __name__ == "__main__":
    main(sys.argv)
