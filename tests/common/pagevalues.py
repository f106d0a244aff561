#!/usr/bin/env python3
"""Prints, as one JSON object, what the monitoring pages should show for a
model of a simulator: which quantity of the simulator belongs under each
label of the pages, read from the simulator's own map module.

usage: pagevalues.py ups MODEL        (tools/upssim, a model display name)
       pagevalues.py card MODEL       (tools/cardsim, a model of its table)

{"live": [{"section": "旁路数据", "category": "电压(V)", "column": "A",
           "name": simulator's name, "id": register or card id,
           "pin": the value to pin it to (a register word, or a card value),
           "value": the physical value the page should then show}, ...],
 "status": {"<status item name>": [register or card id, bit (-1: the word)]},
 "pins": [[register or card id, value], ...]: the live quantities' pins and
         the status words', 0 and 1 in turn by register, so an item that
         reads a neighbouring word shows the other state,
 "units": {"words": false: unit u's item of field f is register first + stride (u-1) + f;
                     true: it is bit f-1 of register first + stride (u-1),
           "first": ..., "stride": ..., "count": units fitted,
           "fields": {"<unit item name>": f}},
 "module": {"<register>": physical value of module 1 (serial: the word)},
 "registers": {"<register>": name} (serial: the live-data block's registers
              the map names; the small model's unit values are two of them),
 "settings": {"<setting id>": name} (card: the simulator's name of each
             setting id; its value is to be asked of the running simulator),
 "setting_aliases": {"<label>": name} (card: the simulator's name of a
             setting label that is not the label without its unit)}

The live quantities are pinned to values that differ from each other, so a
label that reads another quantity's register shows another value. Status
items are named as the simulator names its registers; the values are to be
asked of the running simulator. The labels are the description's section
titles, categories and column names; only what the simulator serves is
listed (for a card: what its data-group answer holds).
"""
import json
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path[:0] = [os.path.join(ROOT, "tools"), os.path.join(ROOT, "tools", "upssim"),
                os.path.join(ROOT, "tools", "cardsim")]

PHASES = ("A", "B", "C")
SECTIONS = ("旁路数据", "主路数据", "输出数据")

# The battery section: category -> column -> names the quantity goes by,
# the first one a simulator has wins.
BATTERY = {
    "电池电压(V)": {"+": ["正电池组电压", "电池电压"], "-": ["负电池组电压"]},
    "电池电流(A)": {"+": ["正电池组电流", "电池电流"], "-": ["负电池组电流"]},
    "电池温度(℃)": {"+": ["电池温度"]},
    "环境温度(℃)": {"+": ["环境温度"]},
    "剩余时间(Min)": {"+": ["电池剩余时间"]},
    "电池容量(%)": {"+": ["电池容量"]},
}

# The serial map's names of the phase quantities ({} is the phase).
UPS_PHASE_NAMES = {
    "旁路数据": {"电压(V)": "交流旁路电压ph_{}", "电流(A)": "交流旁路电流ph_{}",
             "频率(Hz)": "交流旁路频率ph_{}", "功率因数": "交流旁路PF_{}"},
    "主路数据": {"电压(V)": "交流输入电压ph_{}", "电流(A)": "交流输入电流ph_{}",
             "频率(Hz)": "交流输入频率ph_{}", "功率因数": "交流输入PF_{}"},
    "输出数据": {"电压(V)": "交流输出电压ph_{}", "电流(A)": "交流输出电流ph_{}",
             "频率(Hz)": "交流输出频率ph_{}", "功率因数": "交流输出PF_{}",
             "视在功率(kVA)": "输出视在功率ph_{}", "有功功率(kW)": "输出有功功率ph_{}",
             "无功功率(kvar)": "输出无功功率ph_{}", "负载(%)": "负载百分数ph_{}"},
}

# The card map's names: with the phase, or (phase A of a card that has one
# phase of it) without.
CARD_PHASE_NAMES = {
    "旁路数据": {"电压(V)": "旁路电压{}", "电流(A)": "旁路电流{}", "频率(Hz)": "旁路频率{}",
             "功率因数": "旁路功率因数{}"},
    "主路数据": {"电压(V)": "输入电压{}", "电流(A)": "输入电流{}", "频率(Hz)": "输入频率{}",
             "功率因数": "输入功率因数{}"},
    "输出数据": {"电压(V)": "输出电压{}", "电流(A)": "输出电流{}", "频率(Hz)": "输出频率{}",
             "功率因数": "输出功率因数{}", "视在功率(kVA)": "输出视在功率{}",
             "有功功率(kW)": "输出有功功率{}", "无功功率(kvar)": "输出无功功率{}",
             "负载(%)": "负载百分比{}"},
}

# Status items the descriptions name otherwise than the simulators: the
# simulator's name and the bit of that word.
STATUS_ALIASES = {"输入开关状态": ("机柜状态", 0)}

# Setting labels of the card descriptions that are not the card simulator's
# name of their id once a trailing unit "(...)" is dropped from both: the
# simulator's name. Fields that share a word (contacts, code bits) go by the
# word's name, a text by the name of its first word.
SETTING_ALIASES = {
    "调整输出电压": "输出电压(V)",
    "语言": "系统码5",
    "屏幕保护": "系统码5",
    "电池容量(AH)": "电池AH",
    "电池备用时间": "电池维护时间限值(Min)",
    "额定容量": "机柜容量",
    "使用容量": "机柜使用容量",
    "型号设置": "型号设置1",
    "公司名称设置": "公司名称设置1",
}
for _side in ("输入", "输出"):
    for _n in range(1, 7, 2):
        for _k in (_n, _n + 1):
            SETTING_ALIASES["%s干接点%d" % (_side, _k)] = "%s干接点%d,%d" % (_side, _n, _n + 1)


def unit_fields():
    """Unit item name -> field number of the serial unit layout (registers
    121-240), which the fault words and the card's unit flags follow."""
    import upsmap
    return {zh.replace("模块{}", ""): field for field, zh, _, _ in upsmap.UNIT_FIELDS
            if zh.startswith("模块{}")}


def labels(phase_names, candidates):
    """(section, category, column, names to try) of every label."""
    for section in SECTIONS:
        for category, template in phase_names[section].items():
            for ph in PHASES:
                yield section, category, ph, candidates(template, ph)
    for category, columns in BATTERY.items():
        for column, names in columns.items():
            yield "电池数据", category, column, names


def scale_of(unit):
    """The value of one step of a serial register's unit ("0.1 V" -> 0.1)."""
    head = unit.split()[0] if unit else ""
    try:
        return float(head.rstrip(","))
    except ValueError:
        return 1.0


def pinned_word(index):
    return 1000 + 37 * index


def status_pins(status):
    """The status words, each pinned to its register number's parity."""
    return [[reg, reg % 2] for reg in sorted({reg for reg, _ in status.values()})]


def ups_table(model_name):
    import upsmap
    profile = upsmap.MODELS[model_name]
    live = {r.zh: r for r in upsmap.LIVE if 1 <= r.reg <= 56}
    rows = []
    for section, category, column, names in labels(
            UPS_PHASE_NAMES, lambda t, ph: [t.format(ph)]):
        name = next((n for n in names if n in live), None)
        if name is None:
            continue
        reg = live[name]
        word = pinned_word(len(rows))
        rows.append({"section": section, "category": category, "column": column, "name": name,
                     "id": reg.reg, "pin": word,
                     "value": round(word * scale_of(reg.unit), 6)})
    # The module online words (119, 120) stay as they are.
    status = {r.zh: [r.reg, -1] for r in upsmap.STATUS if r.reg <= 118}
    for alias, (name, bit) in STATUS_ALIASES.items():
        status[alias] = [status[name][0], bit]
    pins = [[row["id"], row["pin"]] for row in rows] + status_pins(status)
    module = {str(r.reg): r.base(profile) for r in upsmap.MODULE}
    if profile.unit_words:
        units = {"words": True, "first": upsmap.UNIT_WORDS_BASE + 1,
                 "stride": upsmap.UNIT_WORDS_STRIDE}
    else:
        units = {"words": False, "first": upsmap.UNIT_BASE, "stride": upsmap.UNIT_STRIDE}
    units.update(count=profile.units, fields=unit_fields())
    registers = {str(r.reg): r.zh for r in upsmap.LIVE}
    return {"live": rows, "status": status, "pins": pins, "units": units, "module": module,
            "registers": registers}


def card_table(model_name):
    import cardmap
    model = cardmap.MODELS[model_name]
    served = {v.zh: v for vs in cardmap.groups(model).values() for v in vs}
    rows = []
    for section, category, column, names in labels(
            CARD_PHASE_NAMES,
            lambda t, ph: [t.format(ph)] + ([t.format("")] if ph == "A" else [])):
        name = next((n for n in names if n in served), None)
        if name is None:
            continue
        var = served[name]
        value = 100 + 7 * len(rows)
        if var.decimals:
            value = round(value + 0.3, var.decimals)
        rows.append({"section": section, "category": category, "column": column, "name": name,
                     "id": var.vid, "pin": value, "value": value})
    status = {}
    if model.proto in (0, 1):
        status = {v.zh: [v.vid, -1] for v in cardmap.STATUS}
        for alias, (name, bit) in STATUS_ALIASES.items():
            status[alias] = [status[name][0], bit]
    module = {str(v.vid): v.base(model) for v in cardmap.MODULE_VARS}
    pins = [[row["id"], row["pin"]] for row in rows] + status_pins(status)
    units = {}
    if model.proto == 0:   # the modules' fault words
        units = {"words": True, "first": cardmap.UNITS_KIND0[1].vid, "stride": 4}
    elif model.proto == 1:  # the flags of unit 1, field 1 first
        units = {"words": False, "first": cardmap.UNITS_KIND1[0].vid - 1, "stride": 0}
    if units:
        units.update(count=model.units, fields=unit_fields())
    settings = {str(v.vid): v.zh for v in cardmap.SETTINGS}
    return {"live": rows, "status": status, "pins": pins, "units": units, "module": module,
            "settings": settings, "setting_aliases": SETTING_ALIASES}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("ups", "card"):
        sys.exit(__doc__)
    table = ups_table(sys.argv[2]) if sys.argv[1] == "ups" else card_table(sys.argv[2])
    json.dump(table, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
