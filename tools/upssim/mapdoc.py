"""Renders the register map of upsmap.py as Markdown (upssim --print-map).

The README's section "Register map" is this output, so the document and the
simulator cannot drift apart (a test compares them)."""

import simbase
import upsmap
from upsslave import Slave

SHORT = {"KV31(10-20kVA)": "KV31", "KV11(1-3kVA)": "KV11", "KVC11/KPC11(1-3kVA)": "KVC11",
         "ZND(60-1200kVA)": "ZND", "ZNX/ZEX(10-600kVA)": "ZNX"}


_table = simbase.markdown_table


def _slaves():
    return [Slave(1, model=m, alarms=0, frozen=True, started=0) for m in upsmap.DOC_MODELS]


HEX_UNITS = ("bits", "2 bytes", "BCD", "text", "word")


def _fmt(row, v):
    if row.reg in (424, 425, 426):
        return "start time"
    if row.unit in HEX_UNITS:
        return "0x%04X" % v
    if "signed" in row.unit and v & 0x8000:
        return v - 0x10000
    return v


def _reg_rows(rows, value_of, jitter=True):
    slaves = _slaves()
    out = []
    for row in rows:
        cells = [row.reg, row.zh, row.en, row.unit]
        cells += [_fmt(row, value_of(s, row.reg)) for s in slaves]
        if jitter:
            cells.append("±%d" % row.jitter if row.jitter else "")
        out.append(cells)
    return out


def render():
    models = [SHORT[m] for m in upsmap.DOC_MODELS]
    parts = []
    parts.append("### Models\n\n")
    rows = []
    for p in upsmap.MODELS.values():
        rows.append([p.name, p.code, p.model_type, p.triphase, p.run_mode, p.units, p.volts,
                     p.module_kva, p.cabinet_kva, p.battery_blocks,
                     "3071-3190" if p.unit_words else "121-240",
                     "code 66" if p.alarm_list else "81-120",
                     p.history_layout, "calendar" if p.calendar else "running",
                     "VA" if p.cap_in_va else "kVA"])
    parts.append(_table(
        ["model", "code (78)", "DeviceModelType", "DeviceTriphaseType", "run mode (79)",
         "units", "rated V", "module kVA", "cabinet kVA", "battery blocks", "unit status",
         "main alarms", "history layout", "time stamps", "323/324 in"], rows))
    parts.append(
        "\nThe model code of \"KV31(10-20kVA)\", \"KV11(6-20kVA)\" and \"KV33(40-200kVA)\" is 0: "
        "those models have no entry in the program's model-code table, so a device created as "
        "\"Auto\" stays \"Auto\" (give `code=N` to report another code). \"time stamps\" is also "
        "the fault-wave clock: \"calendar\" models need `HasClock=\"true\"` in their fault-wave "
        "description, the others `HasClock=\"false\"`.\n\n")

    head = ["reg", "name", "meaning", "unit"] + models + ["moves"]
    parts.append("### Live data, registers 1-80 (function code 3)\n\n")
    parts.append("Read as 3/1/80. Signed registers are marked; all others are unsigned. "
                 "Registers 63-67 are reserved and read 0. Values move by up to the amount "
                 "in \"moves\" over time (not with `--frozen`).\n\n")
    parts.append(_table(head, _reg_rows(upsmap.LIVE, lambda s, r: s.read_register(r, 0))))

    parts.append("\n### Main status, registers 81-120 (function code 4)\n\n")
    parts.append("Read as 4/81/40. Registers marked \"(alarm)\" are 0 normal, 1 fault: their "
                 "description items should carry the options \"正常\",\"故障\". Values shown "
                 "without active alarms.\n\n")
    parts.append(_table(head[:-1], _reg_rows(upsmap.STATUS, lambda s, r: s.read_register(r, 0),
                                             jitter=False)))

    parts.append("\n### Unit status, registers 121-240 (function code 4)\n\n")
    parts.append("Read as 4/121/120 by the models whose unit status is \"121-240\". Unit u "
                 "(1-10) occupies registers 121 + 12(u-1) to 132 + 12(u-1); a unit that is not "
                 "fitted reads 0 throughout. Offsets within a unit:\n\n")
    parts.append(_table(["offset", "name", "meaning", "unit", "fitted unit"],
                        [[o, zh.format("N"), en.format("N"), u,
                          {0: 1, 10: 1}.get(o, 0)] for o, zh, en, u in upsmap.UNIT_FIELDS]))
    parts.append("\n### Unit status of the modular models, registers 3071-3190 (function code 4)"
                 "\n\n")
    parts.append("Read as 4/3071/120 by the models whose unit status is \"3071-3190\" (their "
                 "online modules are also in registers 119 and 120). Module m (1-30) occupies "
                 "registers 3071 + 4(m-1) to 3074 + 4(m-1); a module that is not fitted reads 0. "
                 "A running module reads 0x%04X in its state word.\n\n"
                 % upsmap.UNIT_STATE_RUNNING)
    parts.append(_table(["offset", "meaning"], [[o, t] for o, t in upsmap.UNIT_WORDS]))

    parts.append("\n### Module data, registers 2000-2152 (function code 109)\n\n")
    parts.append("Read as 109/2000/73 and 109/2073/80 with the module number in the request; "
                 "a module that is not fitted gives exception 02. Register 2000 echoes the "
                 "module number. Unlisted registers are reserved and read 0. Values shown for "
                 "module 1; a module switched off (command 353) reads 0 current, power and "
                 "load.\n\n")
    parts.append(_table(head, _reg_rows(upsmap.MODULE,
                                        lambda s, r: s.module_register(1, r, 0))))

    parts.append("\n### Settings, registers 241-500 (function codes 101, 6, 16)\n\n")
    parts.append("Read with 101 (blocks 301/35, 361/30, 369/22, 401/50, 421/60, 421/71, "
                 "421/80, 361/8, 321/9, 389/2, 301/1), written with 6 or 16; a write is kept "
                 "and read back. Unlisted registers in 241-500 read 0 and can be written. "
                 "Registers 424-426 start with the simulator's start time.\n\n")
    parts.append(_table(head[:-1], _reg_rows(upsmap.SETTINGS, lambda s, r: s.read_register(r, 0),
                                             jitter=False)))
    parts.append("\nWith `password=HEX` register 390 holds the complement of that 16-bit "
                 "password (so the UPS starts locked in the program).\n")

    parts.append("\n### Calibration inputs, registers 241-251\n\n")
    parts.append("Writing the true value of a measurement (function code 6, in the unit of "
                 "the measured register) makes that live register read the written value; "
                 "command 68 at register 352 undoes all calibrations.\n\n")
    live = {r.reg: r for r in upsmap.LIVE}
    parts.append(_table(["write register", "calibrates", "name"],
                        [[w, r, live[r].en] for w, r in upsmap.CALIBRATION]))

    parts.append("\n### Commands, registers 350-355 (function code 104, also 6 and 16)\n\n")
    parts.append("A command is carried out and not kept (reads give 0). The reply to 104 "
                 "echoes the whole request (11 bytes in RTU).\n\n")
    parts.append(_table(["register", "command"], upsmap.COMMANDS))

    parts.append("\n### Alarms\n\n")
    parts.append("`alarms=N` (default 1) makes the first N entries of this list active. "
                 "Register 118 reads 1 while any alarm is active; command 354 clears them. "
                 "Models with main alarms by \"code 66\" also list them in the alarm list: "
                 "function code 66, start 0, 81 registers: register 0 = number of alarms "
                 "(up to 20), then 4 registers per alarm: event code x 128 + unit number (0: the cabinet), then "
                 "the time as BCD pairs (second, minute), (hour, day), (month, year - 2000).\n\n")
    rows = []
    for i, a in enumerate(upsmap.ALARM_SEQUENCE, 1):
        where = ("register %d = 1" % a["status"]) if "status" in a else \
            "unit %d offset %d = 1 (module %d fault word bit %d)" % (
                a["unit_field"][0], a["unit_field"][1], a["unit_field"][0],
                a["unit_field"][1] - 1)
        rows.append([i, where, a["event"], a["unit"]])
    parts.append(_table(["#", "status", "event (code 66)", "unit (code 66)"], rows))

    parts.append("\n### History records (function code 102)\n\n")
    parts.append("Request: first register = record number (1 = oldest), 5 registers. Reply: "
                 "10 bytes: the 8 record bytes, then the number of records (big-endian). A "
                 "record number outside 1..N gives 8 zero bytes and the number. `history=N` "
                 "(default 3) sets N; command 355 sets it to 0. Record bytes 0-1 hold the "
                 "event code, action code and unit number in the model's history layout: "
                 "layout A (model types ZX, KVX, KVD, ZND, ZN20): event = byte0 x 2 + bit 7 of "
                 "byte1, action = bits 5-6, unit = bits 0-4; layout B (every other model "
                 "type): event = byte0 x 4 + bits 6-7 of byte1, action = bits 4-5, unit = bits "
                 "0-3. Bytes 2-7: with calendar time stamps the BCD second, minute, hour, day, "
                 "month and year - 2000; with running time a seconds count v with bytes 4-5 = "
                 "low word (high byte first) and bytes 6-7 = high word.\n\n")
    parts.append("Event codes (suggested texts for the \"HistoryLogs\" list of "
                 "\"Config/HistoryLog.xml\" and \"KV11HistoryLogs\" of "
                 "\"Config/KV11HistoryLog.xml\"; entry N is the text of code N):\n\n")
    parts.append(_table(["code", "text", "meaning"], upsmap.HISTORY_EVENTS))
    parts.append("\nAction codes (suggested \"hislogStsTexts\"):\n\n")
    parts.append(_table(["code", "text", "meaning"], upsmap.HISTORY_ACTIONS))
    parts.append("\nThe records, oldest first, repeat this sequence of (event, action, unit): "
                 + ", ".join("(%d, %d, %d)" % e for e in upsmap.HISTORY_SEQUENCE) + ".\n")

    parts.append("\n### SCode records (function code 106)\n\n")
    parts.append("Request: first register = record number (1 = oldest), 36 registers. Reply: "
                 "72 bytes: byte 0 the number of records, byte 1 the module number (bits 0-3), "
                 "bytes 2-7 the BCD second, minute, hour, day, month, year - 2000, then the "
                 "groups S0, S1, A0-A5 of four code words each. Every hexadecimal digit of "
                 "the code words is 0-9 except the C of A4 word 2 (a field state above 9; "
                 "the program keeps each word as its four hexadecimal digits). `scode=N` "
                 "(default 3) sets N. Record n belongs to "
                 "module 1 + (n-1) mod units, and the last digit of its S0 word 1 is "
                 "(n-1) mod 10. Code words:\n\n")
    parts.append(_table(["group", "word 0", "word 1", "word 2", "word 3"],
                        [[g] + ["%04X" % w for w in upsmap.SCODE_WORDS[g]]
                         for g in upsmap.SCODE_GROUPS]))

    parts.append("\n### Fault waves (function code 105, always ASCII)\n\n")
    parts.append("One stored fault dump of WaveNums x ByteNumPerWave signed 8-bit samples "
                 "(`waves=WxB`, default %dx%d), channel after channel; the same dump answers "
                 "rectifier and inverter downloads. Block n (n = 1..T, T = W x B / 200) is "
                 "requested as 105/(100(n-1)+1)/100 and carries 200 bytes; any other start "
                 "or a block beyond T gives exception 02. Any request of 5 registers gets the "
                 "10-byte mark: ring position of the fault point (bytes 0-1), fault id %d "
                 "(bytes 2-3), then the fault time: with calendar time stamps BCD month, "
                 "year - 2000, hour, day, second, minute; otherwise bytes 4-5 zero and bytes "
                 "6-9 a big-endian seconds count. Channels 1-3 are voltages (amplitude "
                 "dropping at the fault), 4-6 currents (rising at the fault), the others slow "
                 "signals. Command 34 at register 352 (function code 104) clears the dump: "
                 "blocks and mark then read zeros.\n"
                 % (upsmap.DEFAULT_WAVES + (upsmap.FAULT_ID,)))
    parts.append("\n### Debug blocks (function code 108, always ASCII)\n\n")
    parts.append("Registers 1001-1400: four blocks of 100 registers requested as 108/1001/100, "
                 "108/1101/100, 108/1201/100 and 108/1301/100 (400 values in all, sampled "
                 "curves around 2048). A request outside 1001-1400 gives exception 02.\n")
    return "".join(parts)
