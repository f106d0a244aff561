#!/usr/bin/env python3
"""Makes workbook fixtures for the reader and import tests, all in one run.

usage: workbookfixtures.py <plan.json>

The plan is a JSON list of jobs, each {"out": path, "kind": ..., ...}:

  {"kind": "edit", "from": path, "edits": [...]}
      loads the workbook with openpyxl, applies the edits in order, saves:
        ["set", sheet, "C5", value]     value: text, number or null
        ["delete", sheet, "C5"]         the cell goes, style and all
        ["add_sheet", name]
        ["empty_sheet", sheet]          every row of the sheet goes
  {"kind": "broken", "from": path, "how": ..., ...}
      the archive damaged on the byte level (zipfile, no openpyxl):
        "truncate"     the first half of the file
        "corrupt"      bytes in the middle of the deflated data of "part"
        "oversize"     "part" padded with "mb" MiB of blanks (still valid XML)
        "dtd"          "part" given a document type declaration
        "badxml"       "part" with its "</sheetData>" removed
        "encrypt"      "part" flagged as encrypted (local and central header)
        "entries"      "count" tiny entries added
        "badstring"    a cell of the first sheet points past the shared strings
  {"kind": "handmade", "sheets": [[name, [[ref, type, value], ...]], ...],
   "order": [sheet indexes in workbook order] (optional)}
      a minimal package written by hand: no shared strings, no styles;
      type "n" number, "str" formula text, "inline" inline string,
      "b" boolean, "s" a shared string (then a sharedStrings part is made).
"""
import json
import struct
import sys
import zipfile
from xml.sax.saxutils import escape

import openpyxl


def edit(job):
    wb = openpyxl.load_workbook(job["from"])
    for e in job["edits"]:
        op = e[0]
        if op == "set":
            wb.worksheets[e[1]][e[2]] = e[3]
        elif op == "delete":
            ws = wb.worksheets[e[1]]
            cell = ws[e[2]]
            ws._cells.pop((cell.row, cell.column), None)
        elif op == "add_sheet":
            wb.create_sheet(e[1])
        elif op == "empty_sheet":
            ws = wb.worksheets[e[1]]
            for r in list(ws.merged_cells.ranges):
                ws.unmerge_cells(str(r))
            ws._cells.clear()
        else:
            raise ValueError("unknown edit %r" % op)
    wb.save(job["out"])


def entries(path):
    with zipfile.ZipFile(path) as z:
        return [(i, z.read(i.filename)) for i in z.infolist()]


def write(path, items):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in items:
            z.writestr(name, data)


def rewrite(job, change):
    items = []
    for info, data in entries(job["from"]):
        items.append((info.filename, change(info.filename, data)))
    write(job["out"], items)


def local_data_offset(raw, info):
    off = info.header_offset
    name_len, extra_len = struct.unpack("<HH", raw[off + 26:off + 30])
    return off + 30 + name_len + extra_len


def broken(job):
    how = job["how"]
    part = job.get("part", "xl/worksheets/sheet1.xml")
    raw = bytearray(open(job["from"], "rb").read())
    if how == "truncate":
        open(job["out"], "wb").write(raw[:len(raw) // 2])
    elif how == "corrupt":
        with zipfile.ZipFile(job["from"]) as z:
            info = z.getinfo(part)
        start = local_data_offset(raw, info)
        mid = start + info.compress_size // 2
        for k in range(mid, mid + 16):
            raw[k] ^= 0x5A
        open(job["out"], "wb").write(raw)
    elif how == "oversize":
        pad = b" " * (int(job.get("mb", 17)) * 1024 * 1024)
        rewrite(job, lambda n, d: d.replace(b"</sheetData>", b"</sheetData>" + pad) if n == part else d)
    elif how == "dtd":
        decl = b'<!DOCTYPE root [<!ENTITY big "xxxxxxxxxxxxxxxx">]>'

        def add(n, d):
            if n != part:
                return d
            end = d.index(b"?>") + 2 if d.startswith(b"<?xml") else 0
            return d[:end] + decl + d[end:]
        rewrite(job, add)
    elif how == "badxml":
        rewrite(job, lambda n, d: d.replace(b"</sheetData>", b"") if n == part else d)
    elif how == "encrypt":
        with zipfile.ZipFile(job["from"]) as z:
            info = z.getinfo(part)
        off = info.header_offset
        flag = struct.unpack("<H", raw[off + 6:off + 8])[0] | 1
        raw[off + 6:off + 8] = struct.pack("<H", flag)
        # the central directory entry of the part
        sig = b"PK\x01\x02"
        pos = raw.find(sig)
        while pos >= 0:
            name_len = struct.unpack("<H", raw[pos + 28:pos + 30])[0]
            if bytes(raw[pos + 46:pos + 46 + name_len]).decode() == part:
                flag = struct.unpack("<H", raw[pos + 8:pos + 10])[0] | 1
                raw[pos + 8:pos + 10] = struct.pack("<H", flag)
                break
            pos = raw.find(sig, pos + 4)
        open(job["out"], "wb").write(raw)
    elif how == "entries":
        items = [(i.filename, d) for i, d in entries(job["from"])]
        items += [("extra/%d.txt" % k, b"x") for k in range(int(job["count"]))]
        write(job["out"], items)
    elif how == "badstring":
        def point_past(n, d):
            if n != part:
                return d
            i = d.index(b't="s"')
            j = d.index(b"<v>", i) + 3
            k = d.index(b"</v>", j)
            return d[:j] + b"999999" + d[k:]
        rewrite(job, point_past)
    else:
        raise ValueError("unknown damage %r" % how)


def handmade(job):
    sheets = job["sheets"]
    order = job.get("order", list(range(len(sheets))))
    strings = []
    parts = {}
    for k, (name, cells) in enumerate(sheets):
        # a cell without reference ("") joins the row of the cell before
        rows = {}
        row = 1
        for ref, kind, value in cells:
            digits = "".join(ch for ch in ref if ch.isdigit())
            row = int(digits) if digits else row
            rows.setdefault(row, []).append((ref, kind, value))
        xml = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
               '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
        for r in sorted(rows):
            xml.append('<row r="%d">' % r)
            for ref, kind, value in rows[r]:
                attr = ' r="%s"' % ref if any(ch.isdigit() for ch in ref) else ""
                if kind == "n":
                    xml.append('<c%s><v>%s</v></c>' % (attr, value))
                elif kind == "str":
                    xml.append('<c%s t="str"><f>A1</f><v>%s</v></c>' % (attr, escape(value)))
                elif kind == "inline":
                    xml.append('<c%s t="inlineStr"><is><t>%s</t></is></c>' % (attr, escape(value)))
                elif kind == "rich":
                    a, b = value
                    xml.append('<c%s t="inlineStr"><is><r><t>%s</t></r><r><t>%s</t></r>'
                               '<rPh sb="0" eb="1"><t>PHONETIC</t></rPh></is></c>' % (attr, escape(a), escape(b)))
                elif kind == "b":
                    xml.append('<c%s t="b"><v>%s</v></c>' % (attr, value))
                elif kind == "s":
                    strings.append(value)
                    xml.append('<c%s t="s"><v>%d</v></c>' % (attr, len(strings) - 1))
                elif kind == "styled":
                    xml.append('<c%s s="0"/>' % attr)
                else:
                    raise ValueError("unknown cell kind %r" % kind)
            xml.append("</row>")
        xml.append("</sheetData></worksheet>")
        parts["xl/worksheets/sheet%d.xml" % (k + 1)] = "".join(xml)
    book = ['<?xml version="1.0" encoding="UTF-8"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>']
    for pos, k in enumerate(order):
        book.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (escape(sheets[k][0]), pos + 1, k + 1))
    book.append("</sheets></workbook>")
    rels = ['<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">']
    ws_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"
    for k in range(len(sheets)):
        # every other sheet by an absolute target
        target = "/xl/worksheets/sheet%d.xml" % (k + 1) if k % 2 else "worksheets/sheet%d.xml" % (k + 1)
        rels.append('<Relationship Id="rId%d" Type="%s" Target="%s"/>' % (k + 1, ws_type, target))
    if strings:
        rels.append('<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                    'relationships/sharedStrings" Target="sharedStrings.xml"/>')
        parts["xl/sharedStrings.xml"] = (
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            + "".join("<si><t>%s</t></si>" % escape(s) for s in strings) + "</sst>")
    rels.append("</Relationships>")
    top = ('<?xml version="1.0" encoding="UTF-8"?>'
           '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
           'officeDocument" Target="xl/workbook.xml"/></Relationships>')
    types = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/></Types>')
    items = [("[Content_Types].xml", types), ("_rels/.rels", top), ("xl/workbook.xml", "".join(book)),
             ("xl/_rels/workbook.xml.rels", "".join(rels))]
    items += sorted(parts.items())
    write(job["out"], [(n, d.encode("utf-8")) for n, d in items])


def main():
    plan = json.load(open(sys.argv[1], encoding="utf-8"))
    for job in plan:
        {"edit": edit, "broken": broken, "handmade": handmade}[job["kind"]](job)


if __name__ == "__main__":
    main()
