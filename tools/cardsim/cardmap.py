"""What the simulated network card knows: its models, the values it serves by
id (home values 10000-10148 and the single-phase id 1002, setting values
20000-20087), the UPS data groups, the module data, the alarms and the two
record stores (data log, alarm history).

Ids are the card's variable ids: a request names one as "2_0_<id>" (device
type 2, device 0). Home values are physical values (volts, amperes, per
cent ...) or plain words; setting values are 16-bit words. `render` prints
the tables of the README's section "Values served".
"""

import math
import time

import simbase

# --------------------------------------------------------------------------
# Models
# --------------------------------------------------------------------------


class CardModel:
    """One UPS behind the card: identity, shape and rated values."""

    def __init__(self, name, proto, code, triphase, units, volts, module_kva, blocks,
                 split_battery):
        self.name = name
        self.proto = proto            # "proto" of the device list: the card kind
        self.code = code              # model code, home id 10069
        self.triphase = triphase      # "33", "31" or "11": phases in and out
        self.in3 = triphase in ("31", "33")
        self.out3 = triphase == "33"
        self.units = units            # power modules fitted
        self.volts = volts            # rated voltage, V
        self.module_kva = module_kva
        self.cabinet_kva = module_kva * units
        self.blocks = blocks          # 12 V battery blocks in all
        self.split_battery = split_battery
        self.run_mode = {"33": 1, "31": 2, "11": 3}[triphase]

    @property
    def single_phase_card(self):
        return self.proto == 2

    @property
    def three_phase_card(self):
        return self.proto == 3

    def load(self):
        return 38.0  # per cent of rated load

    def out_kva_phase(self):
        return self.cabinet_kva * self.load() / 100.0 / (3 if self.out3 else 1)

    def out_amps(self):
        return self.out_kva_phase() * 1000.0 / self.volts

    def in_amps(self):
        total = self.cabinet_kva * self.load() / 100.0 * 0.9 / 0.95
        return total / (3 if self.in3 else 1) * 1000.0 / self.volts

    def battery_volts(self):
        blocks = self.blocks // 2 if self.split_battery else self.blocks
        return blocks * 13.5


# name: proto (card kind), model code, phases, units, rated V, module kVA,
#       battery blocks, split battery
MODELS = {m.name: m for m in (
    CardModel("ZNX", 0, 1, "33", 3, 220, 25, 32, True),
    CardModel("ZN", 0, 2, "33", 4, 220, 25, 32, True),
    CardModel("ZND31", 0, 10, "31", 2, 220, 10, 16, False),
    CardModel("ZND", 0, 11, "33", 4, 230, 50, 40, True),
    CardModel("KVX", 1, 4, "33", 1, 220, 40, 32, True),
    CardModel("KV11", 1, 8, "11", 1, 220, 3, 8, False),
    CardModel("KVX31", 1, 9, "31", 1, 220, 20, 16, False),
    CardModel("KVC11", 1, 12, "11", 1, 220, 3, 8, False),
    CardModel("KVD", 1, 13, "33", 1, 220, 40, 32, True),
    CardModel("KPD", 1, 14, "33", 1, 220, 40, 32, True),
    CardModel("QLC1", 2, 0, "11", 1, 220, 3, 4, False),
    CardModel("QLC3", 3, 0, "33", 1, 220, 20, 32, True),
)}
DEFAULT_MODEL = "ZNX"
DOC_MODELS = ("ZNX", "KVX31", "QLC1", "QLC3")

CARD_PROTO_NAMES = ("VYZN33D", "VYKV31D", "QLC1", "QLC3")
DEVICE_NAME = {"cn": "UPS", "en": "UPS"}

# --------------------------------------------------------------------------
# Value rows
# --------------------------------------------------------------------------


class Var:
    """One id: Chinese name, meaning, unit, value (a number or a function of
    (model, card)), decimals of a physical value (None: a word) and how far
    it moves over time."""

    def __init__(self, vid, zh, en, unit, value, decimals=None, jitter=0.0):
        self.vid, self.zh, self.en, self.unit = vid, zh, en, unit
        self.value, self.decimals, self.jitter = value, decimals, jitter

    def base(self, model, card=None):
        v = self.value(model, card) if callable(self.value) else self.value
        if self.decimals is None:
            return int(v)
        return round(float(v), self.decimals)

    def at(self, model, card, now, frozen):
        v = self.base(model, card)
        if self.decimals is None or frozen or not self.jitter or not v:
            return v
        period = 13.0 + (self.vid % 11)
        return round(v + self.jitter * math.sin(now / period * 2 * math.pi + self.vid),
                     self.decimals)

    def text(self, v):
        """A value as the card writes it into a text field."""
        if self.decimals is None or isinstance(v, int):
            return str(v)
        return "%.*f" % (self.decimals, v)


def _abc(first, zh, en, unit, value, decimals, jitter=0.0, three=None):
    rows = []
    for i, ph in enumerate("ABC"):
        def val(m, c, i=i):
            if i and three is not None and not three(m):
                return 0.0
            return value(m) if callable(value) else value
        rows.append(Var(first + i, zh.format(ph), en.format(ph), unit, val, decimals, jitter))
    return rows


IN3 = lambda m: m.in3      # noqa: E731
OUT3 = lambda m: m.out3    # noqa: E731


def _online_word(model, high):
    word = 0
    for unit in range(1, min(model.units, 32) + 1):
        if (unit > 16) == high:
            word |= 1 << ((unit - 1) % 16)
    return word


def _alarm_count(m, c):
    return len(c.active_alarms()) if c else 0


def _status_flag(reg):
    def value(m, c):
        return 1 if c and any(a.get("status") == reg for a in c.active_alarms()) else 0
    return value


# Home values 10000-10148 of the cards of kinds 0 and 1. Ids 10010-10064 are
# also the UPS data groups (as texts).
HOME_HEAD = [
    Var(10000, "旁路供电", "Output fed from the bypass: 0 no, 1 yes", "0/1", 0),
    Var(10001, "模块数量", "Power modules fitted", "number", lambda m, c: m.units),
    Var(10002, "机柜容量", "Cabinet capacity", "kVA", lambda m, c: m.cabinet_kva),
    Var(10003, "额定电压", "Rated voltage", "V", lambda m, c: m.volts),
    Var(10004, "额定频率", "Rated frequency", "Hz", 50),
    Var(10005, "模块在线标识高位", "Modules online, bit b = module b+17", "bits",
        lambda m, c: _online_word(m, True)),
    Var(10006, "模块在线标识低位", "Modules online, bit b = module b+1", "bits",
        lambda m, c: _online_word(m, False)),
    Var(10007, "当前告警数", "Active alarms", "number", _alarm_count),
    Var(10008, "保留", "Reserved", "", 0),
    Var(10009, "保留", "Reserved", "", 0),
]

GROUP_BYPASS = (
    _abc(10010, "旁路电压{}", "Bypass voltage, phase {}", "V", lambda m: m.volts, 1, 1.2, IN3)
    + _abc(10013, "旁路电流{}", "Bypass current, phase {}", "A", 0.0, 1, 0, IN3)
    + _abc(10016, "旁路频率{}", "Bypass frequency, phase {}", "Hz", 50.0, 1, 0.1, IN3)
    + _abc(10019, "旁路功率因数{}", "Bypass power factor, phase {}", "", 0.0, 2, 0, IN3))
GROUP_INPUT = (
    _abc(10022, "输入电压{}", "Input (mains) voltage, phase {}", "V", lambda m: m.volts, 1,
         1.5, IN3)
    + _abc(10025, "输入电流{}", "Input current, phase {}", "A", lambda m: m.in_amps(), 1, 0.4,
           IN3)
    + _abc(10028, "输入频率{}", "Input frequency, phase {}", "Hz", 50.0, 1, 0.1, IN3)
    + _abc(10031, "输入功率因数{}", "Input power factor, phase {}", "", 0.99, 2, 0, IN3))
GROUP_OUTPUT = (
    _abc(10034, "输出电压{}", "Output voltage, phase {}", "V", lambda m: m.volts, 1, 0.4, OUT3)
    + _abc(10037, "输出电流{}", "Output current, phase {}", "A", lambda m: m.out_amps(), 1, 0.4,
           OUT3)
    + _abc(10040, "输出频率{}", "Output frequency, phase {}", "Hz", 50.0, 1, 0, OUT3)
    + _abc(10043, "输出功率因数{}", "Output power factor, phase {}", "", 0.9, 2, 0, OUT3)
    + _abc(10046, "输出视在功率{}", "Output apparent power, phase {}", "kVA",
           lambda m: m.out_kva_phase(), 1, 0.1, OUT3)
    + _abc(10049, "输出有功功率{}", "Output active power, phase {}", "kW",
           lambda m: m.out_kva_phase() * 0.9, 1, 0.1, OUT3)
    + _abc(10052, "输出无功功率{}", "Output reactive power, phase {}", "kvar",
           lambda m: m.out_kva_phase() * 0.44, 1, 0.1, OUT3))
GROUP_LOAD = _abc(10055, "负载百分比{}", "Load, phase {}", "%", lambda m: m.load(), 0, 2, OUT3)
GROUP_SYSTEM = [Var(10058, "环境温度", "Ambient temperature", "°C", 25.1, 1, 0.3)]
GROUP_BATTERY = [
    Var(10059, "正电池组电压", "Battery voltage, positive group", "V",
        lambda m, c: m.battery_volts(), 1, 0.2),
    Var(10060, "负电池组电压", "Battery voltage, negative group (0 without one)", "V",
        lambda m, c: m.battery_volts() if m.split_battery else 0.0, 1, 0.2),
    Var(10061, "正电池组电流", "Battery current, positive group, + charging", "A", 1.2, 1, 0.1),
    Var(10062, "负电池组电流", "Battery current, negative group, - charging", "A",
        lambda m, c: -1.2 if m.split_battery else 0.0, 1),
    Var(10063, "电池温度", "Battery temperature", "°C", 24.3, 1, 0.2),
    Var(10064, "电池剩余时间", "Battery backup time left", "min", 96),
]

HOME_TAIL = [
    Var(10065, "电池容量", "Battery capacity", "%", 100),
    Var(10066, "旁路风扇运行时间", "Bypass fan running time", "h", 1234),
    Var(10067, "防尘网使用时间", "Dust filter in use", "day", 56),
    Var(10068, "电池总运行时间", "Battery running time", "day", 300),
    Var(10069, "UPS系列号", "Model code: 1 ZNX, 2 ZN, 4 KVX, 8 KV11, 9 KVX31, 10 ZND31, "
        "11 ZND, 12 KVC11, 13 KVD, 14 KPD", "code", lambda m, c: c.code if c else m.code),
    Var(10070, "UPS类型", "Run mode, bits 0-2: 1 three-phase in and out, 2 three-phase in and "
        "single-phase out, 3 single-phase in and out", "code", lambda m, c: m.run_mode),
]

# Main status, ids 10071-10108: the status words 81-118 of the UPS.
STATUS_WORDS = [
    (81, "供电方式", "Supply mode: 0 none, 1 inverter, 2 bypass", 1),
    (82, "电池状态", "Battery state: 0 idle, 1 float charge, 2 boost charge, 3 discharging", 1),
    (83, "电池连接状态", "Battery connected: 0 no, 1 yes", 1),
    (84, "维修旁路空开状态", "Maintenance bypass switch: 0 open, 1 closed", 0),
    (85, "EPO", "Emergency power off (alarm)", 0),
    (86, "逆变器启动容量不足", "Inverter start capacity too low (alarm)", 0),
    (87, "发电机接入", "Generator connected", 0),
    (88, "交流输入故障", "AC input fault (alarm)", 0),
    (89, "旁路相序故障", "Bypass phase sequence fault (alarm)", 0),
    (90, "旁路电压故障", "Bypass voltage fault (alarm)", 0),
    (91, "旁路故障", "Bypass fault (alarm)", 0),
    (92, "旁路过载", "Bypass overload (alarm)", 0),
    (93, "旁路过载超时", "Bypass overload time-out (alarm)", 0),
    (94, "旁路超跟踪", "Bypass out of tracking range (alarm)", 0),
    (95, "切换次数到", "Transfer limit reached (alarm)", 0),
    (96, "输出短路", "Output short circuit (alarm)", 0),
    (97, "电池EOD", "Battery end of discharge (alarm)", 0),
    (98, "电池测试开始", "Battery test started", 0),
    (99, "电池自检状态", "Battery self-test: 0 none, 1 running", 0),
    (100, "电池手动自检开始", "Manual battery test started", 0),
    (101, "电池维护状态", "Battery maintenance: 0 none, 1 running", 0),
    (102, "终止测试", "Test stopped", 0),
    (103, "故障清除", "Faults cleared", 0),
    (104, "历史清除", "History cleared", 0),
    (105, "禁止开机", "Start forbidden (alarm)", 0),
    (106, "手动旁路", "Manual bypass", 0),
    (107, "电池低压", "Battery low voltage (alarm)", 0),
    (108, "电池接反", "Battery reversed (alarm)", 0),
    (109, "整流器状态", "Rectifier: 0 off, 1 soft start, 2 running", 2),
    (110, "输入N线断开", "Input neutral lost (alarm)", 0),
    (111, "旁路风扇故障", "Bypass fan fault (alarm)", 0),
    (112, "失去N+X冗余", "N+X redundancy lost (alarm)", 0),
    (113, "EOD系统禁止", "System locked after EOD (alarm)", 0),
    (114, "CT焊反", "CT reversed (alarm)", 0),
    (115, "电解液漏液", "Electrolyte leak (alarm)", 0),
    (116, "传感器状态", "Sensor state: 0 normal, 1 fault", 0),
    (117, "机柜状态", "Cabinet state: bits 0-2 input path on, bits 3-5 output path on, "
     "bit 15 system on", 0x8009),
    (118, "综合告警", "Any alarm active", None),
]
STATUS_BASE = 10071 - 81


def _status_value(reg, fixed):
    flag = _status_flag(reg)

    def value(m, c):
        if reg == 118:
            return 1 if _alarm_count(m, c) else 0
        return fixed | flag(m, c) if fixed is not None else flag(m, c)
    return value


STATUS = [Var(reg + STATUS_BASE, zh, "%s (status word %d)" % (en, reg), "word",
              _status_value(reg, fixed)) for reg, zh, en, fixed in STATUS_WORDS]

# Cards of kind 0: module words 3071-3110 at ids 10109-10148, four per module
# (modules 1-10): state word, fault word, capacity, reserved.
UNIT_STATE_RUNNING = 0x0017   # inserted, rectifier and inverter running, lamp green


def _unit_word(module, word):
    def value(m, c):
        if module > m.units:
            return 0
        faults = c.unit_faults() if c else set()
        if word == 0:
            return (UNIT_STATE_RUNNING & ~0x00F0) | 0x0020 if (module, 4) in faults \
                else UNIT_STATE_RUNNING
        if word == 1:
            bits = 0
            for (u, field) in faults:
                if u == module:
                    bits |= 1 << (field - 1)
            return bits
        if word == 2:
            return m.module_kva
        return 0
    return value


UNIT_WORD_NAMES = (("状态字", "state word: bit 0 inserted, bit 1 rectifier running, bit 2 "
                    "inverter running, bit 4-7 lamp (1 green, 2 yellow)"),
                   ("故障字", "fault word: bit 0 rectifier fault, bit 1 inverter fault, bit 3 "
                    "fan fault ..."),
                   ("容量", "capacity, kVA"), ("保留", "reserved"))
UNITS_KIND0 = [Var(10109 + 4 * (mod - 1) + w, "模块%d%s" % (mod, UNIT_WORD_NAMES[w][0]),
                   "Module %d %s (word %d)" % (mod, UNIT_WORD_NAMES[w][1],
                                               3071 + 4 * (mod - 1) + w),
                   "word", _unit_word(mod, w))
               for mod in range(1, 11) for w in range(4)]

# Cards of kind 1: the flags of unit 1 (registers 122-130) at ids 10108-10116.
UNIT1_FIELDS = ["整流故障", "逆变故障", "整流过温", "风扇故障", "逆变过载", "逆变过载超时",
                "逆变过温", "逆变保护", "手动关机"]
UNIT1_FIELDS_EN = ["rectifier fault", "inverter fault", "rectifier over-temperature",
                   "fan fault", "inverter overload", "inverter overload time-out",
                   "inverter over-temperature", "inverter protection", "switched off by hand"]


def _unit1_flag(field):
    def value(m, c):
        return 1 if c and (1, field) in c.unit_faults() else 0
    return value


UNITS_KIND1 = [Var(10108 + i, "模块1" + UNIT1_FIELDS[i],
                   "Unit 1 %s (register %d)" % (UNIT1_FIELDS_EN[i], 122 + i), "0/1",
                   _unit1_flag(i + 1)) for i in range(9)]

UNITS_KIND1_REST = [Var(vid, "保留", "Reserved", "", 0) for vid in range(10117, 10149)]

MEASURED = GROUP_BYPASS + GROUP_INPUT + GROUP_OUTPUT + GROUP_LOAD + GROUP_SYSTEM + GROUP_BATTERY
HOME_COMMON = {v.vid: v for v in HOME_HEAD + MEASURED + HOME_TAIL + STATUS}

# UPS data groups (kind 5): the group names of the requests and their ids.
GROUPS = {
    "旁路状态": GROUP_BYPASS,
    "输入状态": GROUP_INPUT,
    "输出状态": GROUP_OUTPUT,
    "负载状态": GROUP_LOAD,
    "电池状态": GROUP_BATTERY,
    "系统信息": GROUP_SYSTEM,
}

# --------------------------------------------------------------------------
# The single-phase (QLC1, kind 2) and three-phase (QLC3, kind 3) cards
# --------------------------------------------------------------------------

QLC1_VARS = [
    Var(1002, "整流器运行", "Rectifier running: 0 no, 1 yes", "0/1", 1),
    Var(10000, "旁路供电", "Output fed from the bypass: 0 no, 1 yes", "0/1", 0),
    Var(10010, "输入电压", "Input voltage", "V", lambda m, c: m.volts, 1, 1.5),
    Var(10011, "输入频率", "Input frequency", "Hz", 50.0, 1, 0.1),
    Var(10012, "输出电压", "Output voltage", "V", lambda m, c: m.volts, 1, 0.4),
    Var(10013, "输出频率", "Output frequency", "Hz", 50.0, 1),
    Var(10014, "输出电流", "Output current", "A", lambda m, c: m.out_amps(), 1, 0.2),
    Var(10015, "电池电压", "Battery voltage", "V", lambda m, c: m.battery_volts(), 1, 0.1),
    Var(10016, "电池容量", "Battery capacity", "%", 100),
    Var(10017, "负载百分比", "Load", "%", lambda m, c: m.load(), 0, 2),
    Var(10018, "输出有功功率", "Output active power", "kW",
        lambda m, c: m.out_kva_phase() * 0.9, 2, 0.05),
    Var(10019, "输出视在功率", "Output apparent power", "kVA", lambda m, c: m.out_kva_phase(),
        2, 0.05),
    Var(10020, "旁路电压", "Bypass voltage", "V", lambda m, c: m.volts, 1, 1.2),
    Var(10021, "旁路频率", "Bypass frequency", "Hz", 50.0, 1, 0.1),
    Var(10022, "母线电压", "DC bus voltage", "V", 360.0, 1, 0.5),
    Var(10023, "电池电流", "Battery current, + charging", "A", 0.6, 1, 0.1),
    Var(10024, "电池剩余时间", "Battery backup time left", "min", 25),
    Var(10025, "逆变电压", "Inverter voltage", "V", lambda m, c: m.volts, 1, 0.4),
    Var(10026, "逆变频率", "Inverter frequency", "Hz", 50.0, 1),
    Var(10027, "输入功率因数", "Input power factor", "", 0.99, 2),
    Var(10028, "输出功率因数", "Output power factor", "", 0.9, 2),
    Var(10029, "机内温度", "Internal temperature", "°C", 36.5, 1, 0.3),
    Var(10030, "电池温度", "Battery temperature", "°C", 24.3, 1, 0.2),
    Var(10031, "充电器状态", "Charger: 0 off, 1 float, 2 boost", "code", 1),
    Var(10032, "风扇状态", "Fan: 0 normal, 1 fault", "code", 0),
    Var(10033, "运行模式", "Operating mode: 1 line, 2 battery, 3 bypass, 4 ECO", "code", 1),
    Var(10034, "环境温度", "Ambient temperature", "°C", 25.1, 1, 0.3),
]
QLC1_GROUPS = {"单项数据": [v for v in QLC1_VARS if 10010 <= v.vid <= 10033],
               "系统信息": [v for v in QLC1_VARS if v.vid == 10034]}

QLC3_VARS = (
    [Var(10000, "旁路供电", "Output fed from the bypass: 0 no, 1 yes", "0/1", 0)]
    + _abc(10010, "输入电压{}", "Input voltage, phase {}", "V", lambda m: m.volts, 1, 1.5)
    + [Var(10013, "输入频率", "Input frequency", "Hz", 50.0, 1, 0.1),
       Var(10014, "旁路电压A", "Bypass voltage, phase A", "V", lambda m, c: m.volts, 1, 1.2),
       Var(10015, "旁路频率", "Bypass frequency", "Hz", 50.0, 1, 0.1)]
    + _abc(10016, "输出电压{}", "Output voltage, phase {}", "V", lambda m: m.volts, 1, 0.4)
    + [Var(10019, "输出频率", "Output frequency", "Hz", 50.0, 1)]
    + _abc(10020, "输出电流{}", "Output current, phase {}", "A", lambda m: m.out_amps(), 1, 0.3)
    + _abc(10023, "负载百分比{}", "Load, phase {}", "%", lambda m: m.load(), 0, 2)
    + _abc(10026, "输出有功功率{}", "Output active power, phase {}", "kW",
           lambda m: m.out_kva_phase() * 0.9, 1, 0.1)
    + _abc(10029, "输出视在功率{}", "Output apparent power, phase {}", "kVA",
           lambda m: m.out_kva_phase(), 1, 0.1)
    + [Var(10032, "电池电压", "Battery voltage", "V", lambda m, c: m.battery_volts(), 1, 0.2),
       Var(10033, "电池电流", "Battery current, + charging", "A", 1.1, 1, 0.1),
       Var(10034, "电池容量", "Battery capacity", "%", 100),
       Var(10035, "电池剩余时间", "Battery backup time left", "min", 48),
       Var(10036, "电池温度", "Battery temperature", "°C", 24.3, 1, 0.2),
       Var(10037, "电池连接", "Battery connected: 0 no, 1 yes", "0/1", 1)]
    + [Var(10038 + i, zh, en, "0/1", 0) for i, (zh, en) in enumerate((
        ("EPO", "Emergency power off"), ("输入故障", "Input fault"),
        ("旁路故障", "Bypass fault"), ("输出过载", "Output overload"),
        ("输出短路", "Output short circuit"), ("电池低压", "Battery low voltage"),
        ("电池EOD", "Battery end of discharge"), ("整流故障", "Rectifier fault"),
        ("逆变故障", "Inverter fault"), ("过温", "Over-temperature"),
        ("风扇故障", "Fan fault"), ("电池自检", "Battery self-test running")))]
    + [Var(10050, "充电器运行", "Charger running: 0 no, 1 yes", "0/1", 1),
       Var(10051, "整流器运行", "Rectifier running: 0 no, 1 yes", "0/1", 1),
       Var(10052, "电池放电", "Battery discharging: 0 no, 1 yes", "0/1", 0),
       Var(10053, "ECO模式", "ECO mode: 0 no, 1 yes", "0/1", 0),
       Var(10054, "手动旁路", "Manual bypass: 0 no, 1 yes", "0/1", 0),
       Var(10055, "逆变供电", "Output fed from the inverter: 0 no, 1 yes", "0/1", 1),
       Var(10056, "旁路异常", "Bypass out of range: 0 no, 1 yes", "0/1", 0),
       Var(10057, "发电机接入", "Generator connected: 0 no, 1 yes", "0/1", 0),
       Var(10058, "母线电压+", "DC bus voltage +", "V", 360.0, 1, 0.5),
       Var(10059, "母线电压-", "DC bus voltage -", "V", 360.0, 1, 0.5),
       Var(10060, "输入功率因数", "Input power factor", "", 0.99, 2),
       Var(10061, "输出功率因数", "Output power factor", "", 0.9, 2),
       Var(10062, "机内温度", "Internal temperature", "°C", 36.5, 1, 0.3),
       Var(10063, "运行模式", "Operating mode: 1 line, 2 battery, 3 bypass, 4 ECO", "code", 1),
       Var(10064, "环境温度", "Ambient temperature", "°C", 25.1, 1, 0.3)])
QLC3_GROUPS = {"三项数据": [v for v in QLC3_VARS if 10010 <= v.vid <= 10036],
               "状态信息": [v for v in QLC3_VARS if 10037 <= v.vid <= 10063],
               "系统信息": [v for v in QLC3_VARS if v.vid == 10064]}


def home_vars(model):
    """Id -> Var of the home values of a model's card."""
    if model.single_phase_card:
        return {v.vid: v for v in QLC1_VARS}
    if model.three_phase_card:
        return {v.vid: v for v in QLC3_VARS}
    out = dict(HOME_COMMON)
    for v in (UNITS_KIND0 if model.proto == 0 else UNITS_KIND1 + UNITS_KIND1_REST):
        out[v.vid] = v
    return out


def groups(model):
    """Group name -> Vars of the UPS data groups of a model's card."""
    if model.single_phase_card:
        return QLC1_GROUPS
    if model.three_phase_card:
        return QLC3_GROUPS
    return GROUPS

# --------------------------------------------------------------------------
# Setting values, ids 20000-20087 (16-bit words)
# --------------------------------------------------------------------------


def _text_words(text, count):
    """A text in `count` words, two Latin-1 characters each, the first in the
    high byte, padded with blanks."""
    raw = text.encode("latin-1").ljust(count * 2, b" ")[:count * 2]
    return [(raw[2 * i] << 8) | raw[2 * i + 1] for i in range(count)]


COMPANY = "UPS SIMULATOR"

# The settings of the UPS behind the card, under the ids the sample card
# descriptions give them (resources/config/README.md, "Card measurement items
# and setting ids"): 20005-20039 are the serial registers 301-335 (id =
# register + 19704), the others are listed with their register.
SETTINGS = [
    Var(20000, "串口地址", "UPS address on the card's serial line", "number", 1),
    Var(20001, "通讯波特率", "Serial line speed: 0 2400, 1 4800, 2 9600, 3 19200", "code", 2),
    Var(20002, "卡协议类型", "Card kind (as \"proto\" of the device list)", "code",
        lambda m, c: c.proto if c else m.proto),
    Var(20003, "保留", "Reserved", "", 0),
    Var(20004, "保留", "Reserved", "", 0),
    Var(20005, "系统模式", "System mode: 0 single, 1 parallel, 2 ECO", "code", 0),
    Var(20006, "机器数量", "Units in parallel", "number", 1),
    Var(20007, "系统ID", "System id (parallel address)", "number", 1),
    Var(20008, "调整输出电压", "Output voltage trim, signed", "0.1 V, signed", 0),
    Var(20009, "频率跟踪速度", "Frequency tracking rate", "0.1 Hz/s", 5),
    Var(20010, "频率跟踪限制", "Frequency tracking window", "0.1 Hz", 20),
    Var(20011, "温度补偿", "Battery temperature compensation: 0 off, 1 on", "code", 0),
    Var(20012, "系列号高位", "Serial number, high part", "number", 2024),
    Var(20013, "系列号低位", "Serial number, low part", "number", lambda m, c: 1000 + m.code),
    Var(20014, "均充温度补偿", "Boost charge temperature compensation", "code", 0),
    Var(20015, "电池节数", "Battery blocks (12 V) in all", "number", lambda m, c: m.blocks),
    Var(20016, "电池AH", "Battery capacity", "Ah",
        lambda m, c: 9 if m.cabinet_kva < 10 else 65),
    Var(20017, "Cell浮充电压", "Cell float voltage", "0.01 V", 225),
    Var(20018, "Cell均充电压", "Cell boost voltage", "0.01 V", 235),
    Var(20019, "Eod电压0.6c", "Cell end-of-discharge voltage at 0.6 C", "0.01 V", 165),
    Var(20020, "Eod电压0.15c", "Cell end-of-discharge voltage at 0.15 C", "0.01 V", 175),
    Var(20021, "功率模块充电电流限值(%)", "Charge current limit of a power module", "%",
        10),
    Var(20022, "均充时间限制", "Boost charge time limit", "h", 12),
    Var(20023, "自动均充周期", "Automatic boost charge period", "day", 90),
    Var(20024, "自动放电周期", "Automatic battery test period", "day", 90),
    Var(20025, "机柜容量", "Cabinet capacity", "kVA", lambda m, c: m.cabinet_kva),
    Var(20026, "机柜使用容量", "Cabinet capacity in use", "kVA", lambda m, c: m.cabinet_kva),
    Var(20027, "模块容量", "Module capacity (rated values: 4th)", "kVA",
        lambda m, c: m.module_kva),
    Var(20028, "模块使用容量", "Module capacity in use", "kVA", lambda m, c: m.module_kva),
    Var(20029, "输入电压(V)", "Rated input voltage (rated values: 1st)", "V",
        lambda m, c: m.volts),
    Var(20030, "输入频率(Hz)", "Rated input frequency", "Hz", 50),
    Var(20031, "输出电压(V)", "Rated output voltage (rated values: 2nd)", "V",
        lambda m, c: m.volts),
    Var(20032, "输出频率(Hz)", "Rated output frequency", "Hz", 50),
    Var(20033, "系统码0", "System code 0: bit 0 ECO allowed, bit 1 auto restart, bit 2 cold "
        "start, bit 3 generator mode", "bits", 0x0006),
    Var(20034, "系统码4", "System code 4: bit 0 buzzer off, bit 1 battery test on start "
        "(rated values: 3rd)", "bits", 0x0000),
    Var(20035, "系统码5", "System code 5: bits 0-1 language, bit 2 LCD saver", "bits", 0x0004),
    Var(20036, "系统码7", "System code 7", "bits", 0x0000),
    Var(20037, "保留", "Reserved", "", 0),
    Var(20038, "每小时切换次数限制", "Transfers to bypass allowed per hour", "number", 5),
    Var(20039, "系统码6", "System code 6: bit 0 frequency converter, bit 1 single battery",
        "bits", 0x0000),
    # 20040-20060: the serial registers 371-380, 384-388, 369, 370, 440, 449,
    # 450 and 451 (the card's own order; README of resources/config).
    Var(20040, "关机倒计时使能", "Shutdown countdown: 0 off, 1 on (register 371)", "code", 0),
    Var(20041, "关机倒计时天数", "Shutdown countdown days (register 372)", "day", 0),
    Var(20042, "单色屏背光时间(Min)", "Display backlight time (register 373)", "min", 5),
    Var(20043, "冗余模块数", "Redundant modules (register 374)", "number",
        lambda m, c: 1 if m.units > 1 else 0),
    Var(20044, "系统码2", "System code 2 (register 375)", "bits", 0x0000),
    Var(20045, "系统码3", "System code 3 (register 376)", "bits", 0x0000),
    Var(20046, "输入干接点1,2", "Input dry contacts 1 (high byte) and 2 (low byte) (register 377)",
        "2 bytes", 0x0102),
    Var(20047, "输入干接点3,4", "Input dry contacts 3 and 4 (register 378)", "2 bytes", 0x0304),
    Var(20048, "输出干接点1,2", "Output dry contacts 1 and 2 (register 379)", "2 bytes", 0x0102),
    Var(20049, "输出干接点3,4", "Output dry contacts 3 and 4 (register 380)", "2 bytes", 0x0304),
    Var(20050, "电池维护周期", "Battery maintenance period (register 384)", "day", 180),
    Var(20051, "过温控制", "Over-temperature control: 0 off, 1 on (register 385)", "code", 1),
    Var(20052, "电池配置", "Battery configuration: 0 common, 1 separate (register 386)", "code",
        0),
    Var(20053, "电池维护时间限值(Min)", "Battery maintenance time limit; the small models' "
        "backup time (register 387)", "min", 30),
    Var(20054, "电池类型", "Battery type: 0 lead-acid, 1 lithium (register 388)", "code", 0),
    Var(20055, "定制码1", "Custom code 1: bit 0 silent mode, bit 1 extended battery "
        "(register 369)", "bits", 0x0000),
    Var(20056, "定制码2", "Custom code 2 (register 370)", "bits", 0x0000),
    Var(20057, "Logo显示时间", "Logo shown for (register 440)", "s", 3),
    Var(20058, "系统码1", "System code 1 (register 449)", "bits", 0x0000),
    Var(20059, "输出干接点5,6", "Output dry contacts 5 and 6 (register 450)", "2 bytes", 0x0506),
    Var(20060, "电池充电电流限值(C)", "Battery charge current limit: position in the list "
        "0.20, 0.01, 0.02 ... 0.30 (register 451)", "code", 0),
] + [
    Var(20061 + i, "型号设置%d" % (i + 1), "Model text, characters %d-%d (Latin-1, high byte "
        "first; 10 characters in 20061-20065)" % (2 * i + 1, 2 * i + 2), "text",
        lambda m, c, i=i: _text_words(m.name, 5)[i])
    for i in range(5)
] + [
    Var(20066 + i, "公司名称设置%d" % (i + 1), "Company text, characters %d-%d (16 characters "
        "in 20066-20073)" % (2 * i + 1, 2 * i + 2), "text",
        lambda m, c, i=i: _text_words(COMPANY, 8)[i])
    for i in range(8)
] + [
    # 20074-20079: peak shaving, the serial registers 487-491 and 486.
    Var(20074, "BMS/CAN通讯端口设置", "BMS/CAN port: 0 off, 1 BMS, 2 CAN (register 487)", "code",
        0),
    Var(20075, "电池放电剩余容量(%)", "Battery capacity left at end of discharge (register 488)",
        "%", 20),
    Var(20076, "错峰储能放电开始时间", "Peak shaving: discharge start, HH:MM BCD (register 489)",
        "BCD", 0x1000),
    Var(20077, "错峰储能放电结束时间", "Peak shaving: discharge end, HH:MM BCD (register 490)",
        "BCD", 0x1800),
    Var(20078, "错峰储能充电开始时间", "Peak shaving: charge start, HH:MM BCD (register 491)",
        "BCD", 0x2300),
    Var(20079, "错峰储能使能", "Peak shaving: 0 off, 1 on (register 486)", "code", 0),
    # 20080-20084: the commands of the serial registers 350, 351, 354, 355 and
    # 353; the card keeps what is written and acts on none of them.
    Var(20080, "开关机", "Command: inverter 1 on, 0 off (register 350)", "code", 0),
    Var(20081, "电池自检", "Command: battery test 1 start, 0 stop (register 351)", "code", 0),
    Var(20082, "清除告警", "Command: clear the alarms (register 354)", "code", 0),
    Var(20083, "清除历史记录", "Command: clear the history (register 355)", "code", 0),
    Var(20084, "模块开关机", "Command: module 1 on, 2 off (register 353)", "code", 0),
    Var(20085, "保留", "Reserved", "", 0),
    Var(20086, "保留", "Reserved", "", 0),
    Var(20087, "保留", "Reserved", "", 0),
]
SETTING_FIRST, SETTING_LAST = 20000, 20087
assert [v.vid for v in SETTINGS] == list(range(SETTING_FIRST, SETTING_LAST + 1))


def initial_settings(model, card=None):
    return {v.vid: v.base(model, card) & 0xFFFF for v in SETTINGS}

# --------------------------------------------------------------------------
# Module data (kind 10): the 62 module values of the page, registers 2001-2052,
# 2073, 2074 and 2097-2104 (the module's running times and temperatures, as
# the serial UPS has them), then the two firmware versions (mark, series,
# major, minor) of registers 2145-2152. Member names are the register
# numbers, so their text order is this order.
# --------------------------------------------------------------------------

MODULE_VARS = (
    _abc(2001, "输入电压{}", "Module input voltage, phase {}", "V", lambda m: m.volts, 1, 1.5,
         IN3)
    + _abc(2004, "输入电流{}", "Module input current, phase {}", "A",
           lambda m: m.in_amps() / m.units, 1, 0.3, IN3)
    + _abc(2007, "输入频率{}", "Module input frequency, phase {}", "Hz", 50.0, 2, 0.03, IN3)
    + _abc(2010, "输入功率因数{}", "Module input power factor, phase {}", "", 0.99, 2, 0, IN3)
    + [Var(2013, "直流母线电压+", "DC bus voltage +", "V", 360.0, 1, 0.5),
       Var(2014, "直流母线电压-", "DC bus voltage -", "V", 360.0, 1, 0.5),
       Var(2015, "电池电压+", "Battery voltage +", "V", lambda m, c: m.battery_volts(), 1, 0.2),
       Var(2016, "电池电压-", "Battery voltage -", "V",
           lambda m, c: m.battery_volts() if m.split_battery else 0.0, 1, 0.2),
       Var(2017, "充电器电压+", "Charger voltage +", "V", lambda m, c: m.battery_volts() + 0.5,
           1),
       Var(2018, "充电器电压-", "Charger voltage -", "V",
           lambda m, c: m.battery_volts() + 0.5 if m.split_battery else 0.0, 1),
       Var(2019, "充电电流+", "Charge current +", "A", 0.6, 1, 0.1),
       Var(2020, "充电电流-", "Charge current -", "A",
           lambda m, c: 0.6 if m.split_battery else 0.0, 1),
       Var(2021, "放电电流+", "Discharge current +", "A", 0.0, 1),
       Var(2022, "放电电流-", "Discharge current -", "A", 0.0, 1)]
    + _abc(2023, "逆变电压{}", "Inverter voltage, phase {}", "V", lambda m: m.volts, 1, 0.4, OUT3)
    + _abc(2026, "输出电流{}", "Module output current, phase {}", "A",
           lambda m: m.out_amps() / m.units, 1, 0.3, OUT3)
    + _abc(2029, "输出频率{}", "Module output frequency, phase {}", "Hz", 50.0, 2, 0.01, OUT3)
    + _abc(2032, "输出功率因数{}", "Module output power factor, phase {}", "", 0.9, 2, 0, OUT3)
    + _abc(2035, "输出电压{}", "Module output voltage, phase {}", "V", lambda m: m.volts, 1, 0.4,
           OUT3)
    + _abc(2038, "旁路电压{}", "Module bypass voltage, phase {}", "V", lambda m: m.volts, 1, 1.2,
           IN3)
    + _abc(2041, "输出视在功率{}", "Module output apparent power, phase {}", "kVA",
           lambda m: m.out_kva_phase() / m.units, 1, 0.1, OUT3)
    + _abc(2044, "输出有功功率{}", "Module output active power, phase {}", "kW",
           lambda m: m.out_kva_phase() * 0.9 / m.units, 1, 0.1, OUT3)
    + _abc(2047, "输出无功功率{}", "Module output reactive power, phase {}", "kvar",
           lambda m: m.out_kva_phase() * 0.44 / m.units, 1, 0.1, OUT3)
    + _abc(2050, "负载百分比{}", "Module load, phase {}", "%", lambda m: m.load(), 1, 1.5, OUT3)
    + [Var(2073, "风扇运行时间(H)", "Module fan running time", "h", 5210),
       Var(2074, "电容运行时间(H)", "Module capacitor running time", "h", 5210),
       Var(2097, "进风口温度(℃)", "Air inlet temperature", "°C", 26.2, 1, 0.2),
       Var(2098, "出风口温度(℃)", "Air outlet temperature", "°C", 33.1, 1, 0.3)]
    + _abc(2099, "ph{}整流IGBT温度(℃)", "Rectifier IGBT temperature, phase {}", "°C", 45.2, 1,
           0.4)
    + _abc(2102, "ph{}逆变IGBT温度(℃)", "Inverter IGBT temperature, phase {}", "°C", 47.8, 1,
           0.4)
    + [Var(2145 + i, zh, en, "number", v) for i, (zh, en, v) in enumerate((
        ("整流标记", "Rectifier firmware mark", 1), ("整流系列号", "Rectifier firmware series", 3),
        ("整流大版本号", "Rectifier firmware major version", 1),
        ("整流小版本号", "Rectifier firmware minor version", 5),
        ("逆变标记", "Inverter firmware mark", 2), ("逆变系列号", "Inverter firmware series", 3),
        ("逆变大版本号", "Inverter firmware major version", 1),
        ("逆变小版本号", "Inverter firmware minor version", 7)))]
)
assert len(MODULE_VARS) == 70

# --------------------------------------------------------------------------
# Alarms and records
# --------------------------------------------------------------------------

# The card's alarms: with N active alarms the first N entries are active.
# Each raises a status word (home values) or a unit flag. Levels: 2 notice,
# 3 warning, 4 fault.
ALARMS = [
    {"zh": "旁路风扇故障", "en": "Bypass fan fault", "level": 3, "status": 111},
    {"zh": "模块1风扇故障", "en": "Module 1 fan fault", "level": 3, "unit_field": (1, 4)},
    {"zh": "失去N+X冗余", "en": "N+X redundancy lost", "level": 3, "status": 112},
    {"zh": "旁路过载", "en": "Bypass overload", "level": 4, "status": 92},
    {"zh": "电池低压", "en": "Battery low voltage", "level": 4, "status": 107},
]

# Alarm history events (oldest first, repeated as needed): text, level, state
# (sts: 1 occurred, 0 cleared).
HISTORY_EVENTS = [
    ("市电异常", "Mains abnormal", 4, 1),
    ("切换到电池", "Transfer to battery", 3, 1),
    ("市电异常", "Mains abnormal", 4, 0),
    ("切换到逆变", "Transfer to inverter", 2, 1),
    ("旁路风扇故障", "Bypass fan fault", 3, 1),
    ("旁路风扇故障", "Bypass fan fault", 3, 0),
    ("电池自检", "Battery self-test", 2, 1),
    ("旁路过载", "Bypass overload", 4, 1),
    ("旁路过载", "Bypass overload", 4, 0),
]

# Data log: the quantities the card logs, in turn (ids of the home values).
DATALOG_VARS = (10034, 10037, 10055, 10022, 10028, 10059, 10065, 10058)
RECORD_SPACING_S = 600   # a record every ten minutes, the newest ten minutes before start


def record_time(started, index, total):
    """Local time text of record `index` (1 = oldest) of `total`."""
    t = time.localtime(started - (total - index + 1) * RECORD_SPACING_S)
    return time.strftime("%Y-%m-%d %H:%M:%S", t)


def datalog_record(model, index, total, started, lang):
    var = HOME_COMMON[DATALOG_VARS[(index - 1) % len(DATALOG_VARS)]]
    if model.single_phase_card or model.three_phase_card:
        var = home_vars(model).get(var.vid, var)
    value = var.base(model)
    return {"id": index, "device": DEVICE_NAME[lang],
            "name": var.zh if lang == "cn" else var.en,
            "value": var.text(value) + (" " + var.unit if var.unit not in ("", "code") else ""),
            "time": record_time(started, index, total)}


def history_record(index, total, started, lang):
    zh, en, level, sts = HISTORY_EVENTS[(index - 1) % len(HISTORY_EVENTS)]
    return {"id": index, "device": DEVICE_NAME[lang], "event": zh if lang == "cn" else en,
            "time": record_time(started, index, total), "level": level, "sts": sts}

# --------------------------------------------------------------------------
# Documentation (cardsim --print-map)
# --------------------------------------------------------------------------


_table = simbase.markdown_table


def _shown(var, v):
    if var.unit in ("bits", "2 bytes", "text", "word") and isinstance(v, int) and v > 9:
        return "0x%04X" % v
    if isinstance(v, float):
        return var.text(v)
    return v


def _var_rows(vars_by_model, ids):
    rows = []
    for vid in ids:
        first = next(vs[vid] for vs in vars_by_model.values() if vid in vs)
        cells = [vid, first.zh, first.en, first.unit]
        for name, vs in vars_by_model.items():
            var = vs.get(vid)
            cells.append(_shown(var, var.base(MODELS[name])) if var else "")
        jit = next((vs[vid].jitter for vs in vars_by_model.values()
                    if vid in vs and vs[vid].jitter), 0)
        cells.append("±%g" % jit if jit else "")
        rows.append(cells)
    return rows


def render():
    parts = ["### Models\n\n"]
    rows = [[m.name, m.proto, CARD_PROTO_NAMES[m.proto], m.code, m.triphase, m.units, m.volts,
             m.module_kva, m.cabinet_kva, m.blocks] for m in MODELS.values()]
    parts.append(_table(["model", "proto", "card kind", "code (10069)", "phases", "units",
                         "rated V", "module kVA", "cabinet kVA", "battery blocks"], rows))
    parts.append("\nColumns of the value tables: a fresh card of that model without alarms "
                 "(before any movement). \"moves\": how far the value swings over time (not "
                 "with `--frozen`).\n\n")

    kind01 = ("ZNX", "KVX31")
    parts.append("### Home values of the cards of kinds 0 and 1, ids 10000-10108\n\n")
    by_model = {n: {v.vid: v for v in HOME_COMMON.values()} for n in kind01}
    parts.append(_table(["id", "name", "meaning", "unit"] + list(kind01) + ["moves"],
                        _var_rows(by_model, sorted(HOME_COMMON))))
    parts.append("\n### Module words of the cards of kind 0, ids 10109-10148\n\n"
                 "Four words per module, modules 1-10 (module m at 10109 + 4(m-1)); a module "
                 "that is not fitted reads 0. Module 1:\n\n")
    by_model = {n: {v.vid: v for v in UNITS_KIND0} for n in ("ZNX", "ZND")}
    parts.append(_table(["id", "name", "meaning", "unit", "ZNX", "ZND", "moves"],
                        _var_rows(by_model, range(10109, 10113))))
    parts.append("\n### Unit flags of the cards of kind 1, ids 10108-10116\n\n"
                 "On these cards id 10108 is the first unit flag (not status word 118); "
                 "ids 10117-10148 read 0.\n\n")
    by_model = {"KVX31": {v.vid: v for v in UNITS_KIND1}}
    parts.append(_table(["id", "name", "meaning", "unit", "KVX31", "moves"],
                        _var_rows(by_model, range(10108, 10117))))
    for name, vs in (("QLC1", QLC1_VARS), ("QLC3", QLC3_VARS)):
        parts.append("\n### Home values of the %s card (kind %d)\n\n"
                     % (name, MODELS[name].proto))
        by_model = {name: {v.vid: v for v in vs}}
        parts.append(_table(["id", "name", "meaning", "unit", name, "moves"],
                            _var_rows(by_model, [v.vid for v in vs])))

    parts.append("\n### UPS data groups\n\n")
    rows = []
    for label, gs in (("kinds 0 and 1", GROUPS), ("QLC1", QLC1_GROUPS), ("QLC3", QLC3_GROUPS)):
        for name, vs in gs.items():
            rows.append([label, name, "%d-%d" % (vs[0].vid, vs[-1].vid), len(vs)])
    parts.append(_table(["card", "group", "ids", "values"], rows))

    parts.append("\n### Setting values, ids 20000-20087\n\n"
                 "The ids the sample card descriptions give the settings "
                 "(resources/config/README.md): ids 20005-20039 are the serial registers 301-335 "
                 "(id = register + 19704); the meaning names the register of the others.\n\n")
    by_model = {n: {v.vid: v for v in SETTINGS} for n in DOC_MODELS}
    rows = []
    for var in SETTINGS:
        cells = [var.vid, var.zh, var.en, var.unit]
        cells += [_shown(var, var.base(MODELS[n]) & 0xFFFF) for n in DOC_MODELS]
        rows.append(cells)
    parts.append(_table(["id", "name", "meaning", "unit"] + list(DOC_MODELS), rows))

    parts.append("\n### Module data (module 1)\n\n")
    rows = [[v.vid, v.zh, v.en, v.unit] + [_shown(v, v.base(MODELS[n])) for n in kind01]
            for v in MODULE_VARS]
    parts.append(_table(["member", "name", "meaning", "unit"] + list(kind01), rows))

    parts.append("\n### Alarms\n\n")
    rows = [[i + 1, a["zh"], a["en"], a["level"],
             "status word %d (id %d)" % (a["status"], a["status"] + STATUS_BASE)
             if "status" in a else "module 1 fan fault (fault word bit 3, kind 1: id 10111)"]
            for i, a in enumerate(ALARMS)]
    parts.append(_table(["n", "event", "event (en)", "level", "raises"], rows))

    parts.append("\n### Alarm history events (oldest first, repeated)\n\n")
    rows = [[zh, en, level, sts] for zh, en, level, sts in HISTORY_EVENTS]
    parts.append(_table(["event", "event (en)", "level", "sts"], rows))
    parts.append("\nData log records name in turn the home values %s.\n"
                 % ", ".join(str(v) for v in DATALOG_VARS))
    return "".join(parts)
