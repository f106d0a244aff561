#!/usr/bin/env python3
"""Prints what openpyxl reads of a workbook, as one JSON object.

usage: readworkbook.py <file.xlsx>

{"sheets": [names in order], "active": index of the active sheet,
 "data": [one object per sheet: "title", "max_row", "max_column",
          "selected" (tab selected), "merged": ["A82:C82", ...],
          "widths": {"A": width, ...},
          "cells": {"A1": {"v": value, "t": data type, "fill": solid fill
                    colour or "", "border": thin black on all four sides,
                    "size": font size, "bold", "h", "vc": alignments}}]}
Cells without a value and without a style are left out.
"""
import json
import sys

import openpyxl


def side_ok(side):
    return side is not None and side.style == "thin" and side.color is not None and side.color.rgb == "FF000000"


def main():
    wb = openpyxl.load_workbook(sys.argv[1])
    out = {"sheets": wb.sheetnames, "active": wb.index(wb.active), "data": []}
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and not c.has_style:
                    continue
                b = c.border
                fill = c.fill.fgColor.rgb if c.fill is not None and c.fill.fill_type == "solid" else ""
                cells[c.coordinate] = {
                    "v": c.value,
                    "t": c.data_type,
                    "fill": fill if isinstance(fill, str) else "",
                    "border": all(side_ok(s) for s in (b.left, b.right, b.top, b.bottom)),
                    "size": c.font.sz,
                    "bold": bool(c.font.b),
                    "h": c.alignment.horizontal,
                    "vc": c.alignment.vertical,
                }
        out["data"].append({
            "title": ws.title,
            "max_row": ws.max_row,
            "max_column": ws.max_column,
            "selected": bool(ws.sheet_view.tabSelected),
            "merged": sorted(str(r) for r in ws.merged_cells.ranges),
            "widths": {k: v.width for k, v in ws.column_dimensions.items()},
            "cells": cells,
        })
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
