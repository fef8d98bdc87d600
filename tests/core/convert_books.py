"""Run by libreoffice.py: opens each book, recalculates every formula and saves it under its new
name, in the format of its extension, all in one office.

    libreoffice.py run convert_books.py BOOK COPY [BOOK COPY ...]
"""


def main(office, args):
    for book, copy in zip(args[0::2], args[1::2]):
        document = office.load(book, recalc=True)
        office.store(document, copy)
        document.close(True)
