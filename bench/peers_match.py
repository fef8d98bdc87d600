"""Checks that the benchmark peers write the same sheet as notagrille: every cell's value or
formula and look (number format, fill, font, alignment, borders), the merges, the column widths
and row heights, the conditional formats, the validations and the sheet's options. Run with
Debian's interpreter:

    /usr/bin/python3 bench/peers_match.py OURS.xlsx PEER.xlsx [PEER.xlsx …]

prints the differences of each peer (at most 20) and exits with 1 if there is any. Stored
formula results are not compared: openpyxl stores none.
"""

import sys

from openpyxl import load_workbook


def rgb(color):
    """The colour's six hexadecimal digits (the alpha digits differ between writers and are
    ignored by spreadsheet programs), or None."""
    if color is None or color.type != "rgb" or not isinstance(color.rgb, str):
        return None
    return color.rgb[-6:].upper()


def look(cell):
    font, fill, align, border = cell.font, cell.fill, cell.alignment, cell.border
    sides = tuple((side.style, rgb(side.color)) if side is not None else (None, None)
                  for side in (border.left, border.right, border.top, border.bottom))
    solid = fill.fill_type == "solid"
    return dict(
        number_format=cell.number_format,
        font=(font.name, float(font.sz or 11), bool(font.b), bool(font.i), rgb(font.color)),
        fill=(fill.fill_type, rgb(fill.fgColor) if solid else None),
        alignment=(align.horizontal, align.vertical, bool(align.wrap_text)),
        border=sides,
    )


def cells(ws):
    """{coordinate: (value, look)} over every cell the sheet holds."""
    out = {}
    for row in ws.iter_rows():
        for cell in row:
            value = cell.value
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                value = float(value)
            out[cell.coordinate] = (value, look(cell))
    return out


def widths(ws):
    out = {}
    for dimension in ws.column_dimensions.values():
        if dimension.width is None or dimension.min is None:
            continue
        for column in range(dimension.min, dimension.max + 1):
            out[column] = round(float(dimension.width), 2)
    return out


def heights(ws):
    return {row: round(float(d.height), 2) for row, d in ws.row_dimensions.items()
            if d.height is not None}


def differential(dxf):
    if dxf is None:
        return None
    fill = None
    if dxf.fill is not None:
        fill = rgb(dxf.fill.bgColor) or rgb(dxf.fill.fgColor)
    font = None
    if dxf.font is not None:
        font = (bool(dxf.font.b), rgb(dxf.font.color))
    return (fill, font)


def conditional_formats(ws):
    out = {}
    for formatting in ws.conditional_formatting:
        rules = sorted(formatting.rules, key=lambda rule: rule.priority)
        out[str(formatting.sqref)] = [
            (rule.type, rule.operator, tuple(rule.formula or ()), bool(rule.stopIfTrue),
             differential(rule.dxf)) for rule in rules]
    return out


def validations(ws):
    out = set()
    for rule in ws.data_validations.dataValidation:
        # An absent operator is "between", an absent error style "stop".
        attributes = (rule.type, rule.operator or "between", rule.formula1, rule.formula2,
                      bool(rule.allow_blank), bool(rule.showInputMessage),
                      bool(rule.showErrorMessage), rule.errorStyle or "stop", rule.promptTitle,
                      rule.prompt, rule.errorTitle, rule.error)
        for cell_range in rule.sqref.ranges:
            out.add((str(cell_range),) + attributes)
    return out


def options(ws):
    setup = ws.page_setup
    fit = ws.sheet_properties.pageSetUpPr
    return dict(
        title=ws.title,
        freeze_panes=ws.freeze_panes,
        auto_filter=ws.auto_filter.ref,
        gridlines=bool(ws.sheet_view.showGridLines),
        orientation=setup.orientation,
        paper=int(setup.paperSize) if setup.paperSize is not None else None,
        fit_to_page=bool(fit.fitToPage) if fit is not None else False,
        fit_width=int(setup.fitToWidth) if setup.fitToWidth is not None else 1,
        fit_height=int(setup.fitToHeight) if setup.fitToHeight is not None else 1,
        merged=sorted(str(r) for r in ws.merged_cells.ranges),
    )


def differences(ours_path, peer_path):
    ours = load_workbook(ours_path).active
    peer = load_workbook(peer_path).active
    found = []
    for name, a, b in (("option", options(ours), options(peer)),
                       ("column width", widths(ours), widths(peer)),
                       ("row height", heights(ours), heights(peer)),
                       ("conditional format", conditional_formats(ours),
                        conditional_formats(peer))):
        for key in sorted(set(a) | set(b), key=str):
            if a.get(key) != b.get(key):
                found.append("%s %s: ours %r, peer %r" % (name, key, a.get(key), b.get(key)))
    for only, rules in (("ours", validations(ours) - validations(peer)),
                        ("peer", validations(peer) - validations(ours))):
        for rule in sorted(rules, key=str):
            found.append("validation only in %s: %r" % (only, rule))
    a, b = cells(ours), cells(peer)
    default = (None, look(ours.parent.create_sheet("empty")["A1"]))
    for key in sorted(set(a) | set(b)):
        if a.get(key, default) != b.get(key, default):
            found.append("cell %s: ours %r, peer %r" % (key, a.get(key), b.get(key)))
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip())
        return 2
    status = 0
    for peer in argv[2:]:
        found = differences(argv[1], peer)
        print("%s: %s" % (peer, "same sheet" if not found else "%d differences" % len(found)))
        for line in found[:20]:
            print("  " + line)
        if found:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
