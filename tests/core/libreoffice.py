"""Drives LibreOffice headless for the tests, through its UNO Python bridge.

Every call starts an office of its own, with a fresh temporary profile (so that no two tests
share settings, locks or recovery data), and stops it by its process id, whatever happens: a
watchdog kills it when the time limit is reached, so that a stuck office can never hang a test.
The office (soffice.bin itself, without the oosplash launcher that would stand between) stays
in this script's process group, so that a caller that kills the group stops it too.

    libreoffice.py convert [--recalc] [--infilter=FILTER[:OPTIONS]] IN OUT
        opens IN without recalculating its formulas (with --recalc, recalculates every formula
        after loading) and saves it as OUT, in the format of OUT's extension (.xlsx, .ods,
        .csv in UTF-8 with commas, .html).
    libreoffice.py read [--recalc] BOOK ... [--no-recalc] BOOK ...
        prints a JSON array with, for each book, every cell of its first sheet as LibreOffice
        holds and shows it, conditional formatting applied: {"C5": {"f": formula or null,
        "v": value, "e": error code (0 for none), "text": text shown, "fill": "#FCE4D6",
        "color": "#E32400"}}. The look is read from LibreOffice's HTML export, which paints
        the cells as the screen does. --recalc and --no-recalc apply to the books after them.
    libreoffice.py run SCRIPT [ARGS ...]
        imports SCRIPT and calls its main(office, args), "office" being the Office below.

The time limit is 240 seconds, or the value of NOTAGRILLE_OFFICE_TIME_LIMIT.
"""

import html.parser
import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid

import uno
from com.sun.star.beans import PropertyValue

OFFICE_PROGRAMS = ["soffice", "/usr/lib/libreoffice/program/soffice"]
# soffice.bin's exit status when it asks to be started again, as after creating a fresh profile
RESTART_REQUESTED = 81
STORE_FILTERS = {
    ".xlsx": ("Calc Office Open XML", None),
    ".ods": ("calc8", None),
    # comma, double quote, UTF-8, from line 1; the texts shown, as the teacher sees them
    ".csv": ("Text - txt - csv (StarCalc)", "44,34,76,1,,0,false,true,true"),
    ".html": ("HTML (StarCalc)", None),
}
# Recalculation of formulas on loading an xlsx or ods file: 1 is "never recalculate".
NEVER_RECALCULATE = 1


def office_program():
    """soffice.bin, beside the soffice script found on PATH."""
    for name in OFFICE_PROGRAMS:
        found = shutil.which(name)
        if found:
            return os.path.join(os.path.dirname(os.path.realpath(found)), "soffice.bin")
    sys.exit("LibreOffice (soffice) is not installed")


def properties(**values):
    result = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name = name
        p.Value = value
        result.append(p)
    return tuple(result)


def file_url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


class Office:
    """One running office: started with its own profile, stopped by its process id."""

    def __init__(self, time_limit):
        self.profile = tempfile.mkdtemp(prefix="notagrille_office_")
        self.pipe = "notagrille_" + uuid.uuid4().hex
        self.stopped = False
        self.process = self._launch()
        self.watchdog = threading.Timer(time_limit, self.kill)
        self.watchdog.daemon = True
        self.watchdog.start()
        self.desktop = None
        try:
            self.context = self._connect(time.monotonic() + time_limit)
            self.desktop = self.context.ServiceManager.createInstanceWithContext(
                "com.sun.star.frame.Desktop", self.context)
            self._set_recalculation_on_load(NEVER_RECALCULATE)
            # No lock file beside the documents: one left by a killed office would stop the
            # next office from opening them.
            self._set("/org.openoffice.Office.Common/Misc", UseLocking=False)
        except BaseException:
            self.stop()
            raise

    def _launch(self):
        return subprocess.Popen(
            [office_program(), "--headless", "--invisible", "--norestore", "--nologo",
             "--nodefault", "--nolockcheck",
             "-env:UserInstallation=" + file_url(self.profile),
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _connect(self, deadline):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        url = "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe
        while True:
            try:
                return resolver.resolve(url)
            except Exception:
                status = self.process.poll()
                if status == RESTART_REQUESTED and not self.stopped:
                    self.process = self._launch()
                elif status is not None or time.monotonic() > deadline:
                    raise RuntimeError("LibreOffice did not start")
                time.sleep(0.25)

    def _set(self, node, **values):
        """Sets settings of the office's profile."""
        provider = self.context.ServiceManager.createInstanceWithContext(
            "com.sun.star.configuration.ConfigurationProvider", self.context)
        access = provider.createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationUpdateAccess", properties(nodepath=node))
        for name, value in values.items():
            access.setPropertyValue(name, value)
        access.commitChanges()

    def _set_recalculation_on_load(self, mode):
        self._set("/org.openoffice.Office.Calc/Formula/Load", OOXMLRecalcMode=mode,
                  ODFRecalcMode=mode)

    def load(self, path, recalc=False, filter_name=None, filter_options=None):
        """The document at `path`, its formulas recalculated when `recalc` is true."""
        args = {"Hidden": True, "ReadOnly": False}
        if filter_name:
            args["FilterName"] = filter_name
        if filter_options:
            args["FilterOptions"] = filter_options
        document = self.desktop.loadComponentFromURL(file_url(path), "_blank", 0,
                                                     properties(**args))
        if document is None:
            raise RuntimeError("LibreOffice could not open " + path)
        if recalc:
            document.calculateAll()
        return document

    def store(self, document, path):
        extension = os.path.splitext(path)[1].lower()
        name, options = STORE_FILTERS[extension]
        args = {"FilterName": name, "Overwrite": True}
        if options:
            args["FilterOptions"] = options
        document.storeToURL(file_url(path), properties(**args))

    def kill(self):
        self.stopped = True
        if self.process.poll() is None:
            self.process.kill()

    def stop(self):
        self.watchdog.cancel()
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass  # the office closes its end of the pipe as it quits
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                pass
        self.kill()
        self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def contents(document):
    """Formula, value and error code of every cell of the first sheet's used area."""
    sheet = document.Sheets.getByIndex(0)
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    end = cursor.getRangeAddress()
    result = {}
    for row in range(end.EndRow + 1):
        for col in range(end.EndColumn + 1):
            cell = sheet.getCellByPosition(col, row)
            is_formula = cell.getType().value == "FORMULA"
            result[column_name(col) + str(row + 1)] = {
                "f": cell.getFormula() if is_formula else None, "v": cell.getValue(),
                "e": cell.getError()}
    return result


def read(office, document):
    result = contents(document)
    for name, look in looks(office, document).items():
        result.setdefault(name, {"f": None, "v": 0.0, "e": 0}).update(look)
    return result


class PaintedTable(html.parser.HTMLParser):
    """The cells of the first table of an HTML export, by their spreadsheet names."""

    def __init__(self):
        super().__init__()
        self.cells = {}
        self.row = -1
        self.col = 0
        self.taken = set()  # (row, col) covered by a cell spanning rows from above
        self.current = None
        self.done = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if self.done:
            return
        if tag == "tr":
            self.row += 1
            self.col = 0
        elif tag == "td":
            while (self.row, self.col) in self.taken:
                self.col += 1
            rows = int(attrs.get("rowspan", 1))
            cols = int(attrs.get("colspan", 1))
            for r in range(self.row, self.row + rows):
                for c in range(self.col, self.col + cols):
                    self.taken.add((r, c))
            self.current = {"text": "", "fill": (attrs.get("bgcolor") or "").upper() or None,
                            "color": None}
            self.cells[column_name(self.col) + str(self.row + 1)] = self.current
            self.col += cols
        elif tag == "font" and self.current is not None and "color" in attrs:
            self.current["color"] = attrs["color"].upper()

    def handle_endtag(self, tag):
        if tag == "td":
            self.current = None
        elif tag == "table":
            self.done = True

    def handle_data(self, data):
        if self.current is not None:
            self.current["text"] += data.strip()


def column_name(col):
    name = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def looks(office, document):
    folder = tempfile.mkdtemp(prefix="notagrille_look_")
    try:
        page = os.path.join(folder, "sheet.html")
        office.store(document, page)
        with open(page, encoding="utf-8", errors="replace") as f:
            table = PaintedTable()
            table.feed(f.read())
        return table.cells
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def books_to_read(args):
    """(path, recalculate) for each book, --recalc and --no-recalc applying to those after."""
    recalc = False
    books = []
    for a in args:
        if a in ("--recalc", "--no-recalc"):
            recalc = a == "--recalc"
        else:
            books.append((a, recalc))
    return books


def convert(office, args):
    recalc = "--recalc" in args
    infilter = None, None
    paths = []
    for a in args:
        if a.startswith("--infilter="):
            name, _, options = a[len("--infilter="):].partition(":")
            infilter = name, options or None
        elif not a.startswith("--"):
            paths.append(a)
    document = office.load(paths[0], recalc, *infilter)
    office.store(document, paths[1])
    document.close(True)


def read_books(office, args):
    result = []
    for path, recalc in books_to_read(args):
        document = office.load(path, recalc)
        result.append(read(office, document))
        document.close(True)
    print(json.dumps(result, ensure_ascii=False))


def run_script(office, args):
    spec = importlib.util.spec_from_file_location("office_script", args[0])
    script = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(script)
    script.main(office, args[1:])


COMMANDS = {"convert": convert, "read": read_books, "run": run_script}


def main(argv):
    if len(argv) < 3 or argv[1] not in COMMANDS:
        sys.exit(__doc__)
    time_limit = float(os.environ.get("NOTAGRILLE_OFFICE_TIME_LIMIT", "240"))
    # A test runner that gives up sends SIGTERM: the office is stopped all the same. The UNO
    # runtime installs its own handlers as it starts, so it is started first.
    uno.getComponentContext()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    office = Office(time_limit)
    try:
        COMMANDS[argv[1]](office, argv[2:])
    finally:
        office.stop()


if __name__ == "__main__":
    main(sys.argv)
