#!/usr/bin/env python3
"""Fault-data CSV files for the tests, written and read independently of the
program's own code.

usage: faultdatafiles.py write <folder>   writes the fixture files
       faultdatafiles.py read <file>      prints the file as JSON: its lines
                                          (strict GB2312), its line end and
                                          whether a line end closes it
"""
import json
import os
import sys

HEAD = "故障时间,故障ID,波形类型"
NAMES = ["输出电压A", "输出电压B", "输出电流A", "母线电压+"]


def line4(names, title="逆变故障波形"):
    return ",".join([title, "调试数据"] + [n for n in names for _ in (0, 1)])


def line5(names):
    return ",".join([" ", " "] + ["标幺值", "实际值"] * len(names))


def raw(c, k):
    return (k * 3 + c * 17) % 256 - 128


def value(c, k):
    return raw(c, k) * 0.125 * (c + 1)


def row(k, names, debug=" "):
    cells = [str(k + 1), debug]
    for c in range(len(names)):
        cells += [str(raw(c, k)), "%g" % value(c, k)]
    return ",".join(cells)


def wave_file(header, rows=12, names=NAMES, title="逆变故障波形"):
    return [HEAD, header, "", line4(names, title), line5(names)] + [row(k, names) for k in range(rows)]


def fixtures():
    files = {}
    files["rectify_header"] = ("\n", wave_file("08:15:40,23,Rectify", title="整流故障波形"))
    files["crlf"] = ("\r\n", wave_file("12:30:05,17,Inverter") + [""])
    blank = wave_file("1:2:3,5,Inverter", rows=3)
    cells = blank[6].split(",")
    cells[4:6] = [" ", " "]
    blank[6] = ",".join(cells)
    files["blank_pair"] = ("\n", blank)
    files["debug_first"] = ("\n", [HEAD, "0:0:1,9,Rectify", "", line4(["a", "b"], "整流故障波形"), line5(["a", "b"])]
                            + [row(k, ["a", "b"], str(1000 + k)) for k in range(25)])
    text = wave_file("1:2:3,5,Inverter", rows=4)
    text[5] = ",".join(["1", "x7"] + ["abc", "1e"] * len(NAMES))
    files["non_number"] = ("\n", text)
    short = wave_file("1:2:3,5,Inverter", rows=6)
    short[6] = ",".join(short[6].split(",")[:-2])
    short[8] = ",".join(short[8].split(",")[:3])
    files["short_rows"] = ("\n", short)
    # Bad files: the import refuses them whole.
    files["bad_kind"] = ("\n", wave_file("1:2:3,5,Rectifier"))
    only = wave_file("1:2:3,5,Inverter", rows=1)
    only[5] = only[5].rsplit(",", 1)[0]
    files["bad_last_pair"] = ("\n", only)
    files["bad_no_line6"] = ("\n", wave_file("1:2:3,5,Inverter", rows=0))
    files["bad_no_lines45"] = ("\n", [HEAD, "1:2:3,5,Inverter", ""])
    return files


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (end, lines) in fixtures().items():
        with open(os.path.join(folder, name + ".csv"), "wb") as f:
            f.write(end.join(lines).encode("gb2312"))
    # Over 10 MB of well-formed rows.
    with open(os.path.join(folder, "bad_oversized.csv"), "wb") as f:
        lines = wave_file("1:2:3,5,Inverter", rows=0)
        f.write("\n".join(lines).encode("gb2312"))
        body = "".join("\n" + row(k, NAMES) for k in range(1000)).encode("gb2312")
        while f.tell() <= 10 * 1024 * 1024:
            f.write(body)


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("gb2312")  # strict: any byte that is no GB2312 fails
    crlf = "\r\n" in text
    lines = text.split("\r\n" if crlf else "\n")
    print(json.dumps({"lines": lines, "crlf": crlf, "closed": text.endswith("\n")}, ensure_ascii=False))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        read(sys.argv[2])
