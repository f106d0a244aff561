"""Register map of the simulated UPS: the models, every register block, and
the records the device keeps (history, SCode, alarms, fault waves, debug).

Everything a reader of the README's register tables needs is in the tables
at the top of this module; `print_map` renders them as that document.
Values are 16-bit unsigned words on the line; a value given as negative is
sent as its two's complement.
"""

import math
import time

# --------------------------------------------------------------------------
# Models
# --------------------------------------------------------------------------


class Profile:
    """One simulated model: identity, shape and rated values."""

    def __init__(self, name, code, model_type, triphase, units, volts, module_kva,
                 battery_blocks, split_battery, unit_words, history_layout,
                 calendar, cap_in_va=False, alarm_list=False):
        self.name = name
        self.code = code                    # register 78, the model code
        self.model_type = model_type        # DeviceModelType of the index file
        self.triphase = triphase            # DeviceTriphaseType: "11", "31", "33"
        self.in3 = triphase in ("31", "33")
        self.out3 = triphase == "33"
        self.units = units                  # power modules (units) fitted
        self.volts = volts                  # rated voltage, V
        self.module_kva = module_kva        # capacity of one module, kVA
        self.cabinet_kva = module_kva * units
        self.battery_blocks = battery_blocks  # 12 V blocks in all
        self.split_battery = split_battery  # positive and negative groups
        self.unit_words = unit_words        # unit status in 3071-3190 instead of 121-240
        self.history_layout = history_layout  # "A" or "B", see HISTORY_LAYOUTS
        self.calendar = calendar            # history, SCode and fault marks carry a date
        self.cap_in_va = cap_in_va          # registers 323/324 in VA instead of kVA
        self.alarm_list = alarm_list        # active alarms read with function code 66
        self.run_mode = {"33": 1, "31": 2, "11": 3}[triphase]

    # Rated quantities the register tables use.
    @property
    def v10(self):
        return self.volts * 10

    @property
    def load(self):
        return 38  # per cent of rated load

    def out_phases(self):
        return 3 if self.out3 else 1

    def in_phases(self):
        return 3 if self.in3 else 1

    def out_kva_phase(self):
        return self.cabinet_kva * self.load / 100.0 / self.out_phases()

    def out_amps10(self):
        return round(self.out_kva_phase() * 1000 / self.volts * 10)

    def in_amps10(self):
        total = self.cabinet_kva * self.load / 100.0 * 0.9 / 0.95
        return round(total / self.in_phases() * 1000 / self.volts * 10)

    def battery_v10(self):
        blocks = self.battery_blocks // 2 if self.split_battery else self.battery_blocks
        return blocks * 135  # 6 cells at 2.25 V each per block, in 0.1 V

    def short_name(self):
        return self.name.split("(")[0]


# name: code, DeviceModelType, DeviceTriphaseType, units, volts, module kVA,
#       12 V battery blocks, split battery, unit words at 3071, history layout,
#       calendar time, 323/324 in VA, alarms by code 66
MODELS = {p.name: p for p in (
    Profile("KV31(10-20kVA)", 0, "KV", "31", 1, 230, 20, 16, False, False, "B", False,
            cap_in_va=True),
    Profile("KV11(1-3kVA)", 8, "KV_SMALL", "11", 1, 220, 3, 8, False, False, "B", False),
    Profile("KVC11/KPC11(1-3kVA)", 12, "KV_SMALL", "11", 1, 220, 3, 8, False, False, "B",
            False),
    Profile("ZND(60-1200kVA)", 11, "ZND", "33", 4, 230, 50, 40, True, True, "A", True,
            alarm_list=True),
    Profile("ZNX/ZEX(10-600kVA)", 1, "ZX", "33", 3, 220, 25, 32, True, True, "A", True),
    Profile("ZN(10-200kVA)", 2, "ZN", "33", 4, 220, 25, 32, True, False, "B", True),
    Profile("KVX(10-40kVA)", 4, "KVX", "33", 2, 220, 20, 32, True, False, "A", True),
    Profile("KVX31/11(6-20kVA)", 9, "KVX", "31", 1, 220, 20, 16, False, False, "A", False,
            cap_in_va=True),
    Profile("ZND31(5-20kVA)", 10, "ZND", "31", 2, 220, 10, 16, False, True, "A", True),
    Profile("KVD(10-40kVA)", 13, "KVD", "33", 2, 220, 20, 32, True, False, "A", True),
    Profile("KPD(30-40kVA)", 14, "KVD", "33", 2, 220, 20, 32, True, False, "A", True),
    Profile("KV11(6-20kVA)", 0, "KV", "11", 1, 220, 20, 16, False, False, "B", False,
            cap_in_va=True),
    Profile("KV33(40-200kVA)", 0, "KV_BIG", "33", 4, 220, 40, 32, True, False, "B", True),
)}

DEFAULT_MODEL = "KV31(10-20kVA)"
# The five models the documentation shows values for.
DOC_MODELS = ("KV31(10-20kVA)", "KV11(1-3kVA)", "KVC11/KPC11(1-3kVA)", "ZND(60-1200kVA)",
              "ZNX/ZEX(10-600kVA)")

VERSION = (1, 2, 15)  # registers 68, 69, 70: "1.2.15"

# --------------------------------------------------------------------------
# Register rows
# --------------------------------------------------------------------------


class Reg:
    """One register: number, Chinese name, meaning, unit or scale, the value
    (a number or a function of the profile) and how far it moves (jitter)."""

    def __init__(self, reg, zh, en, unit, value, jitter=0):
        self.reg, self.zh, self.en, self.unit = reg, zh, en, unit
        self.value, self.jitter = value, jitter

    def base(self, profile):
        v = self.value(profile) if callable(self.value) else self.value
        return int(v)


def _abc(first, zh, en, unit, value, jitter=0, three=None):
    """Three rows for phases A, B and C; phases B and C read 0 when the side
    has one phase (three(profile) false)."""
    rows = []
    for i, ph in enumerate("ABC"):
        def val(p, i=i):
            if i and three is not None and not three(p):
                return 0
            return value(p) if callable(value) else value
        rows.append(Reg(first + i, zh.format(ph), en.format(ph), unit, val, jitter))
    return rows


IN3 = lambda p: p.in3       # noqa: E731
OUT3 = lambda p: p.out3     # noqa: E731
ANY3 = lambda p: p.in3 or p.out3  # noqa: E731

# Live-data block, registers 1-80, read with function code 3 (start 1, 80 registers).
LIVE = (
    _abc(1, "交流旁路电压ph_{}", "Bypass voltage, phase {}", "0.1 V", lambda p: p.v10, 12, IN3)
    + _abc(4, "交流旁路电流ph_{}", "Bypass current, phase {}", "0.1 A", 0, 0, IN3)
    + _abc(7, "交流旁路频率ph_{}", "Bypass frequency, phase {}", "0.1 Hz", 500, 1, IN3)
    + _abc(10, "交流旁路PF_{}", "Bypass power factor, phase {}", "0.01", 0, 0, IN3)
    + _abc(13, "交流输入电压ph_{}", "Input (mains) voltage, phase {}", "0.1 V",
           lambda p: p.v10, 15, IN3)
    + _abc(16, "交流输入电流ph_{}", "Input current, phase {}", "0.1 A",
           lambda p: p.in_amps10(), 4, IN3)
    + _abc(19, "交流输入频率ph_{}", "Input frequency, phase {}", "0.1 Hz", 500, 1, IN3)
    + _abc(22, "交流输入PF_{}", "Input power factor, phase {}", "0.01", 99, 0, IN3)
    + _abc(25, "交流输出电压ph_{}", "Output voltage, phase {}", "0.1 V",
           lambda p: p.v10, 4, OUT3)
    + _abc(28, "交流输出电流ph_{}", "Output current, phase {}", "0.1 A",
           lambda p: p.out_amps10(), 4, OUT3)
    + _abc(31, "交流输出频率ph_{}", "Output frequency, phase {}", "0.1 Hz", 500, 0, OUT3)
    + _abc(34, "交流输出PF_{}", "Output power factor, phase {}", "0.01", 90, 0, OUT3)
    + _abc(37, "输出视在功率ph_{}", "Output apparent power, phase {}", "0.1 kVA",
           lambda p: round(p.out_kva_phase() * 10), 1, OUT3)
    + _abc(40, "输出有功功率ph_{}", "Output active power, phase {}", "0.1 kW",
           lambda p: round(p.out_kva_phase() * 9), 1, OUT3)
    + _abc(43, "输出无功功率ph_{}", "Output reactive power, phase {}", "0.1 kvar",
           lambda p: round(p.out_kva_phase() * 4.4), 1, OUT3)
    + _abc(46, "负载百分数ph_{}", "Load, phase {}", "1 %", lambda p: p.load, 2, OUT3)
    + [
        Reg(49, "环境温度", "Ambient temperature", "0.1 °C", 251, 3),
        Reg(50, "正电池组电压", "Battery voltage, positive group", "0.1 V",
            lambda p: p.battery_v10(), 2),
        Reg(51, "负电池组电压", "Battery voltage, negative group (0 without one)", "0.1 V",
            lambda p: p.battery_v10() if p.split_battery else 0, 2),
        Reg(52, "正电池组电流", "Battery current, positive group; signed, + charging",
            "0.1 A, signed", 12, 1),
        Reg(53, "负电池组电流", "Battery current, negative group; signed, - charging",
            "0.1 A, signed", lambda p: -12 if p.split_battery else 0),
        Reg(54, "电池温度", "Battery temperature", "0.1 °C", 243, 2),
        Reg(55, "电池剩余时间", "Battery backup time left", "1 min", 96),
        Reg(56, "电池容量", "Battery capacity", "1 %", 100),
        Reg(57, "旁路风扇运行时间(H)", "Bypass fan running time", "1 h", 1234),
        Reg(58, "防尘网使用时间(Day)", "Dust filter in use (KVC11: rectifier temperature, "
            "0.1 °C)", "1 day", lambda p: 356 if p.name.startswith("KVC11") else 56),
        Reg(59, "电池总运行时间(Day)", "Battery running time (KVC11: inverter temperature, "
            "0.1 °C)", "1 day", lambda p: 402 if p.name.startswith("KVC11") else 300),
        Reg(60, "电池总放电时间(H)", "Battery discharge time in all", "1 h", 12),
        Reg(61, "电池连续未放电时间(Day)", "Days since the last battery discharge", "1 day", 30),
        Reg(62, "电池放电次数(Num)", "Battery discharges", "count", 5),
        Reg(64, "母线电压+", "DC bus voltage + (KVC11 only, its unit data; 0 on the other models)",
            "0.1 V", lambda p: 3600 if p.name.startswith("KVC11") else 0, 5),
        Reg(65, "母线电压-", "DC bus voltage - (KVC11 only, its unit data; 0 on the other models)",
            "0.1 V", lambda p: 3580 if p.name.startswith("KVC11") else 0, 5),
        Reg(68, "监控系列号", "Monitor series number (version, first part)", "number",
            VERSION[0]),
        Reg(69, "监控大版本号", "Monitor major version (version, second part)", "number",
            VERSION[1]),
        Reg(70, "监控小版本号", "Monitor minor version (version, third part)", "number",
            VERSION[2]),
        Reg(71, "当前可较正模块编号N", "Calibration parts word: bit 0 inverter, bit 1 bypass, "
            "bit 2 input, bit 3 battery may be calibrated", "bits", 15),
    ]
    + _abc(72, "模块N逆变显示电压{}", "Module N inverter voltage shown, phase {}", "0.1 V",
           lambda p: p.v10, 3, OUT3)
    + [
        Reg(75, "模块N旁路显示电压A", "Module N bypass voltage shown, phase A", "0.1 V",
            lambda p: p.v10, 3),
        Reg(76, "模块N旁路显示电压B", "Module N bypass voltage shown, phase B", "0.1 V",
            lambda p: p.v10 if p.in3 else 0, 3),
        Reg(77, "模块N旁路显示电压C", "Module N bypass voltage shown, phase C", "0.1 V",
            lambda p: p.v10 if p.in3 else 0, 3),
        Reg(78, "UPS系列号", "Model code (word 77 of the block): 1 ZNX/ZEX, 2 ZN, 4 KVX, "
            "8 KV11(1-3kVA), 9 KVX31/11, 10 ZND31, 11 ZND, 12 KVC11/KPC11, 13 KVD, 14 KPD; "
            "0 none", "code", lambda p: p.code),
        Reg(79, "UPS类型", "Run mode, bits 0-2: 1 three-phase in and out, 2 three-phase in "
            "and single-phase out, 3 single-phase in and out", "code", lambda p: p.run_mode),
        Reg(80, "ZEV_IP_PORT", "Monitoring card port (0 none)", "number", 0),
    ]
)

# Main status block, registers 81-120, read with function code 4 (start 81, 40 registers).
STATUS = [
    Reg(81, "供电方式", "Supply mode: 0 none, 1 inverter, 2 bypass", "code", 1),
    Reg(82, "电池状态", "Battery state: 0 idle, 1 float charge, 2 boost charge, 3 discharging",
        "code", 1),
    Reg(83, "电池连接状态", "Battery connected: 0 no, 1 yes", "code", 1),
    Reg(84, "维修旁路空开状态", "Maintenance bypass switch: 0 open, 1 closed", "code", 0),
    Reg(85, "EPO", "Emergency power off: 0 normal, 1 active (alarm)", "0/1", 0),
    Reg(86, "逆变器启动容量不足", "Inverter start capacity too low (alarm)", "0/1", 0),
    Reg(87, "发电机接入", "Generator connected", "0/1", 0),
    Reg(88, "交流输入故障", "AC input (mains) fault (alarm)", "0/1", 0),
    Reg(89, "旁路相序故障", "Bypass phase sequence fault (alarm)", "0/1", 0),
    Reg(90, "旁路电压故障", "Bypass voltage fault (alarm)", "0/1", 0),
    Reg(91, "旁路故障", "Bypass fault (alarm)", "0/1", 0),
    Reg(92, "旁路过载", "Bypass overload (alarm)", "0/1", 0),
    Reg(93, "旁路过载超时", "Bypass overload time-out (alarm)", "0/1", 0),
    Reg(94, "旁路超跟踪", "Bypass out of tracking range (alarm)", "0/1", 0),
    Reg(95, "切换次数到", "Transfer limit reached (alarm)", "0/1", 0),
    Reg(96, "输出短路", "Output short circuit (alarm)", "0/1", 0),
    Reg(97, "电池EOD", "Battery end of discharge (alarm)", "0/1", 0),
    Reg(98, "电池测试开始(保留)", "Battery test started (reserved)", "0/1", 0),
    Reg(99, "电池自检状态", "Battery self-test: 0 none, 1 running", "code", 0),
    Reg(100, "电池手动自检开始(保留)", "Manual battery test started (reserved)", "0/1", 0),
    Reg(101, "电池维护状态", "Battery maintenance: 0 none, 1 running", "code", 0),
    Reg(102, "终止测试(保留)", "Test stopped (reserved)", "0/1", 0),
    Reg(103, "故障清除(保留)", "Faults cleared (reserved)", "0/1", 0),
    Reg(104, "历史清除(保留)", "History cleared (reserved)", "0/1", 0),
    Reg(105, "禁止开机", "Start forbidden (alarm)", "0/1", 0),
    Reg(106, "手动旁路", "Manual bypass", "0/1", 0),
    Reg(107, "电池低压", "Battery low voltage (alarm)", "0/1", 0),
    Reg(108, "电池接反", "Battery reversed (alarm)", "0/1", 0),
    Reg(109, "整流器状态", "Rectifier: 0 off, 1 soft start, 2 running", "code", 2),
    Reg(110, "输入N线断开", "Input neutral lost (alarm)", "0/1", 0),
    Reg(111, "旁路风扇故障", "Bypass fan fault (alarm)", "0/1", 0),
    Reg(112, "失去N+X冗余", "N+X redundancy lost (alarm)", "0/1", 0),
    Reg(113, "EOD系统禁止", "System locked after EOD (alarm)", "0/1", 0),
    Reg(114, "CT焊反", "CT reversed (alarm)", "0/1", 0),
    Reg(115, "电解液漏液", "Electrolyte leak (alarm)", "0/1", 0),
    Reg(116, "传感器状态", "Sensor state: 0 normal, 1 fault", "code", 0),
    Reg(117, "机柜状态", "Cabinet state: bits 0-2 input path (1 on), bits 3-5 output path "
        "(1 on), bit 15 system on (inverter started)", "bits", 0x8009),
    Reg(118, "综合告警", "Any alarm active", "0/1", 0),
    Reg(119, "模块在线标识高位", "Modules online, bit b = module b+17", "bits", 0),
    Reg(120, "模块在线标识低位", "Modules online, bit b = module b+1", "bits",
        lambda p: (1 << min(p.units, 16)) - 1),
]

# Unit status, registers 121-240: 12 registers per unit, unit u (1-10) at 121 + 12(u-1).
UNIT_FIELDS = [
    (0, "模块{}插入", "Unit {} inserted (online)", "0/1"),
    (1, "模块{}整流故障", "Unit {} rectifier fault (alarm)", "0/1"),
    (2, "模块{}逆变故障", "Unit {} inverter fault (alarm)", "0/1"),
    (3, "模块{}整流过温", "Unit {} rectifier over-temperature (alarm)", "0/1"),
    (4, "模块{}风扇故障", "Unit {} fan fault (alarm)", "0/1"),
    (5, "模块{}逆变过载", "Unit {} inverter overload (alarm)", "0/1"),
    (6, "模块{}逆变过载超时", "Unit {} inverter overload time-out (alarm)", "0/1"),
    (7, "模块{}逆变过温", "Unit {} inverter over-temperature (alarm)", "0/1"),
    (8, "模块{}逆变保护", "Unit {} inverter protection (alarm)", "0/1"),
    (9, "模块{}手动关机", "Unit {} switched off by hand", "0/1"),
    (10, "模块{}灯状态", "Unit {} lamp: 0 off, 1 green, 2 yellow, 3 red", "code"),
    (11, "保留", "Reserved", ""),
]
UNIT_BASE, UNIT_STRIDE, UNIT_SLOTS = 121, 12, 10

# Unit status of the modular models ("unit words" models), registers 3071-3190,
# read with function code 4 (start 3071, 120 registers): 4 registers per module,
# module m (1-30) at 3071 + 4(m-1).
UNIT_WORDS = [
    (0, "State word: bit 0 inserted, bit 1 rectifier running, bit 2 inverter running, "
        "bit 3 inverter feeds the output, bits 4-7 lamp (0 off, 1 green, 2 yellow, 3 red), "
        "bit 8 switched off by hand"),
    (1, "Fault word: bit 0 rectifier fault, bit 1 inverter fault, bit 2 rectifier "
        "over-temperature, bit 3 fan fault, bit 4 inverter overload, bit 5 overload "
        "time-out, bit 6 inverter over-temperature, bit 7 inverter protection"),
    (2, "Module capacity, kVA"),
    (3, "Reserved (0)"),
]
UNIT_WORDS_BASE, UNIT_WORDS_STRIDE, UNIT_WORDS_SLOTS = 3071, 4, 30
UNIT_STATE_RUNNING = 0x0017   # inserted, rectifier and inverter running, lamp green

# Module data, function code 109, module m: block 1 registers 2000-2072
# (start 2000, 73 registers), block 2 registers 2073-2152 (start 2073, 80).
MODULE = (
    [Reg(2000, "当前模拟数据模块号", "Number of the module these data belong to", "number",
         lambda p: 0)]
    + _abc(2001, "交流输入电压ph_{}", "Module input voltage, phase {}", "0.1 V",
           lambda p: p.v10, 15, IN3)
    + _abc(2004, "交流输入电流ph_{}", "Module input current, phase {}", "0.1 A",
           lambda p: round(p.in_amps10() / p.units), 3, IN3)
    + _abc(2007, "交流输入频率ph_{}", "Module input frequency, phase {}", "0.01 Hz",
           5000, 3, IN3)
    + _abc(2010, "输入PF_{}", "Module input power factor, phase {}", "0.01", 99, 0, IN3)
    + [
        Reg(2013, "直流母线电压+", "DC bus voltage +", "0.1 V", 3600, 5),
        Reg(2014, "直流母线电压-", "DC bus voltage - (negative: shown as 0)", "0.1 V", 3600, 5),
        Reg(2015, "电池电压+", "Battery voltage +", "0.1 V", lambda p: p.battery_v10(), 2),
        Reg(2016, "电池电压-", "Battery voltage -", "0.1 V",
            lambda p: p.battery_v10() if p.split_battery else 0, 2),
        Reg(2017, "充电器电压+", "Charger voltage +", "0.1 V", lambda p: p.battery_v10() + 5),
        Reg(2018, "充电器电压-", "Charger voltage -", "0.1 V",
            lambda p: p.battery_v10() + 5 if p.split_battery else 0),
        Reg(2019, "充电电流+", "Charge current +", "0.1 A", 6, 1),
        Reg(2020, "充电电流-", "Charge current -", "0.1 A", lambda p: 6 if p.split_battery else 0),
        Reg(2021, "放电电流+", "Discharge current +", "0.1 A", 0),
        Reg(2022, "放电电流-", "Discharge current -", "0.1 A", 0),
    ]
    + _abc(2023, "逆变电压ph_{}", "Inverter voltage, phase {}", "0.1 V", lambda p: p.v10, 4, OUT3)
    + _abc(2026, "交流输出电流ph_{}", "Module output current, phase {}", "0.1 A",
           lambda p: round(p.out_amps10() / p.units), 3, OUT3)
    + _abc(2029, "交流输出频率ph_{}", "Module output frequency, phase {}", "0.01 Hz",
           5000, 1, OUT3)
    + _abc(2032, "输出PF_{}", "Module output power factor, phase {}", "0.01", 90, 0, OUT3)
    + _abc(2035, "交流输出电压ph_{}", "Module output voltage, phase {}", "0.1 V",
           lambda p: p.v10, 4, OUT3)
    + _abc(2038, "旁路电压ph_{}", "Module bypass voltage, phase {}", "0.1 V",
           lambda p: p.v10, 12, IN3)
    + _abc(2041, "输出视在功率ph_{}", "Module output apparent power, phase {}", "0.1 kVA",
           lambda p: round(p.out_kva_phase() * 10 / p.units), 1, OUT3)
    + _abc(2044, "输出有功功率ph_{}", "Module output active power, phase {}", "0.1 kW",
           lambda p: round(p.out_kva_phase() * 9 / p.units), 1, OUT3)
    + _abc(2047, "输出无功功率ph_{}", "Module output reactive power, phase {}", "0.1 kvar",
           lambda p: round(p.out_kva_phase() * 4.4 / p.units), 1, OUT3)
    + _abc(2050, "负载百分比ph_{}", "Module load, phase {}", "0.1 %",
           lambda p: p.load * 10, 15, OUT3)
    + _abc(2053, "并机输出视在功率ph_{}", "Parallel system apparent power, phase {}",
           "0.1 kVA", lambda p: round(p.out_kva_phase() * 10), 1, OUT3)
    + _abc(2056, "并机输出有功功率ph_{}", "Parallel system active power, phase {}", "0.1 kW",
           lambda p: round(p.out_kva_phase() * 9), 1, OUT3)
    + _abc(2059, "并机输出无功功率ph_{}", "Parallel system reactive power, phase {}",
           "0.1 kvar", lambda p: round(p.out_kva_phase() * 4.4), 1, OUT3)
    + _abc(2062, "并机负载百分比ph_{}", "Parallel system load, phase {}", "0.1 %",
           lambda p: p.load * 10, 15, OUT3)
    + [
        Reg(2073, "风扇运行时间(H)", "Module fan running time", "1 h", 5210),
        Reg(2074, "电容运行时间(H)", "Module capacitor running time", "1 h", 5210),
        Reg(2077, "整流禁止开机标志综合", "Rectifier start-inhibit flags", "bits", 0),
        Reg(2078, "各市电和电池标志综合", "Mains and battery flags: bit 0 mains good, "
            "bit 1 battery good", "bits", 3),
        Reg(2081, "整流输入IO", "Rectifier input IO", "bits", 1),
        Reg(2082, "整流输出IO", "Rectifier output IO", "bits", 1),
        Reg(2083, "逆变输入IO", "Inverter input IO", "bits", 1),
        Reg(2084, "逆变输出IO", "Inverter output IO", "bits", 3),
        Reg(2085, "逆变可以开机标志综合", "Inverter may start flags", "bits", 0xFF),
        Reg(2086, "允许切到逆变标志综合", "Transfer to inverter allowed flags", "bits", 0xFF),
        Reg(2087, "切换到旁路锁定标志综合", "Transfer to bypass lock flags", "bits", 0),
        Reg(2088, "逆变关机锁定标志综合", "Inverter off lock flags", "bits", 0),
        Reg(2090, "逆变IO CAN", "Inverter IO CAN", "bits", 0),
        Reg(2091, "逆变DATA CAN", "Inverter data CAN", "bits", 0),
        Reg(2092, "并机信号", "Parallel signals", "bits", 0),
        Reg(2093, "读整流变量值", "Rectifier variable read", "number", 0),
        Reg(2094, "写整流变量值", "Rectifier variable write", "number", 0),
        Reg(2095, "读逆变变量值", "Inverter variable read", "number", 0),
        Reg(2096, "写逆变变量值", "Inverter variable write", "number", 0),
        Reg(2097, "进风口温度(℃)", "Air inlet temperature", "0.1 °C", 262, 2),
        Reg(2098, "出风口温度(℃)", "Air outlet temperature", "0.1 °C", 331, 3),
    ]
    + _abc(2099, "ph{}整流IGBT温度(℃)", "Rectifier IGBT temperature, phase {}", "0.1 °C",
           452, 4)
    + _abc(2102, "ph{}逆变IGBT温度(℃)", "Inverter IGBT temperature, phase {}", "0.1 °C",
           478, 4)
    + [
        Reg(2108, "输入SCR温度(℃)", "Input SCR temperature", "0.1 °C", 401, 2),
        Reg(2145, "整流标记", "Rectifier firmware mark", "number", 1),
        Reg(2146, "整流系列号", "Rectifier firmware series", "number", 3),
        Reg(2147, "整流大版本号", "Rectifier firmware major version", "number", 1),
        Reg(2148, "整流小版本号", "Rectifier firmware minor version", "number", 5),
        Reg(2149, "逆变标记", "Inverter firmware mark", "number", 2),
        Reg(2150, "逆变系列号", "Inverter firmware series", "number", 3),
        Reg(2151, "逆变大版本号", "Inverter firmware major version", "number", 1),
        Reg(2152, "逆变小版本号", "Inverter firmware minor version", "number", 7),
    ]
)
MODULE_FIRST, MODULE_LAST = 2000, 2152


def _text_regs(first, count, text):
    """Registers holding a text, two Latin-1 characters per register, the
    first in the high byte, padded with blanks."""
    raw = text.encode("latin-1").ljust(count * 2, b" ")[:count * 2]
    return [(raw[2 * i] << 8) | raw[2 * i + 1] for i in range(count)]


def _bcd(n):
    return ((n // 10) << 4) | (n % 10)


def _model_text(p, i):
    return _text_regs(427, 5, p.short_name().replace("/", "")[:10])[i]


def _company_text(i):
    return _text_regs(432, 8, "UPS SIMULATOR")[i]


def _serial_no(p, part):
    return (2024, 1000 + p.code)[part]


def _cap(p, kva):
    return kva * 1000 if p.cap_in_va else kva


# Setting registers, read with function code 101 and written with 6 and 16.
# Blocks read by the program: 301/35, 361/30 (or 369/22), 401/50, 421/60
# (421/71, 421/80), 361/8 (trigger controls), 321/9 (system configuration),
# 389/2 (lock), 301/1 (setting flag).
SETTINGS = [
    Reg(301, "系统模式", "System mode: 0 single, 1 parallel, 2 ECO; 16 marks the setting "
        "flag of the flow chart", "code", 0),
    Reg(302, "机器数量", "Units in parallel", "number", 1),
    Reg(303, "系统ID", "System id (parallel address)", "number", 1),
    Reg(304, "调整输出电压", "Output voltage trim, signed", "0.1 V, signed", 0),
    Reg(305, "频率跟踪速度", "Frequency tracking rate", "0.1 Hz/s", 5),
    Reg(306, "频率跟踪限制", "Frequency tracking window", "0.1 Hz", 20),
    Reg(307, "温度补偿", "Battery temperature compensation: 0 off, 1 on", "code", 0),
    Reg(308, "系列号高位", "Serial number, high part (shown with 309 as 4+4 digits)",
        "number", lambda p: _serial_no(p, 0)),
    Reg(309, "系列号低位", "Serial number, low part", "number", lambda p: _serial_no(p, 1)),
    Reg(310, "均充温度补偿", "Boost charge temperature compensation (KVC11: auxiliary "
        "supply delay, s)", "code", 0),
    Reg(311, "电池节数", "Battery blocks (12 V) in all", "number", lambda p: p.battery_blocks),
    Reg(312, "电池AH", "Battery capacity", "1 Ah", lambda p: 9 if p.cabinet_kva < 10 else 65),
    Reg(313, "Cell浮充电压", "Cell float voltage", "0.01 V", 225),
    Reg(314, "Cell均充电压", "Cell boost voltage", "0.01 V", 235),
    Reg(315, "Eod电压0.6c", "Cell end-of-discharge voltage at 0.6 C", "0.01 V", 165),
    Reg(316, "Eod电压0.15c", "Cell end-of-discharge voltage at 0.15 C", "0.01 V", 175),
    Reg(317, "功率模块充电电流限值(%)", "Charge current limit of a power module", "1 %", 10),
    Reg(318, "均充时间限制", "Boost charge time limit", "1 h", 12),
    Reg(319, "自动均充周期", "Automatic boost charge period", "1 day", 90),
    Reg(320, "自动放电周期", "Automatic battery test period", "1 day", 90),
    Reg(321, "机柜容量", "Cabinet capacity", "1 kVA", lambda p: p.cabinet_kva),
    Reg(322, "机柜使用容量", "Cabinet capacity in use", "1 kVA", lambda p: p.cabinet_kva),
    Reg(323, "模块容量", "Module capacity (VA for KV31, KV11(6-20kVA) and KVX31/11, kVA "
        "otherwise)", "1 kVA or 1 VA", lambda p: _cap(p, p.module_kva)),
    Reg(324, "模块使用容量", "Module capacity in use (unit as 323)", "1 kVA or 1 VA",
        lambda p: _cap(p, p.module_kva)),
    Reg(325, "输入电压(V)", "Rated input voltage", "1 V", lambda p: p.volts),
    Reg(326, "输入频率(Hz)", "Rated input frequency", "1 Hz", 50),
    Reg(327, "输出电压(V)", "Rated output voltage", "1 V", lambda p: p.volts),
    Reg(328, "输出频率(Hz)", "Rated output frequency", "1 Hz", 50),
    Reg(329, "系统码0", "System code 0: bit 0 ECO allowed, bit 1 auto restart, bit 2 cold "
        "start, bit 3 generator mode", "bits", 0x0006),
    Reg(330, "系统码4", "System code 4: bit 0 buzzer off, bit 1 battery test on start",
        "bits", 0x0000),
    Reg(331, "系统码5", "System code 5: bits 0-1 language, bit 2 LCD saver", "bits", 0x0004),
    Reg(332, "系统码7", "System code 7 (small models: battery low-voltage point multiple)",
        "bits", 0x0000),
    Reg(333, "保留", "Reserved (KVC11: inverter soft start time, s)", "number", 0),
    Reg(334, "每小时切换次数限制", "Transfers to bypass allowed per hour", "number", 5),
    Reg(335, "系统码6", "System code 6: bit 0 frequency converter mode, bit 1 single "
        "battery", "bits", 0x0000),
    Reg(361, "S0位触发器", "Trigger control S0 (maintenance trigger bits)", "bits", 0),
    Reg(362, "S1位触发器", "Trigger control S1", "bits", 0),
    Reg(363, "A0位触发器", "Trigger control A0", "bits", 0),
    Reg(364, "A1位触发器", "Trigger control A1", "bits", 0),
    Reg(365, "A2位触发器", "Trigger control A2", "bits", 0),
    Reg(366, "A3位触发器", "Trigger control A3", "bits", 0),
    Reg(367, "A4位触发器", "Trigger control A4", "bits", 0),
    Reg(368, "A5位触发器", "Trigger control A5", "bits", 0),
    Reg(369, "定制码1", "Custom code 1: bit 0 silent mode, bit 1 extended battery", "bits",
        0x0000),
    Reg(370, "定制码2", "Custom code 2", "bits", 0x0000),
    Reg(371, "关机倒计时使能", "Shutdown countdown: 0 off, 1 on", "code", 0),
    Reg(372, "关机倒计时天数", "Shutdown countdown days", "1 day", 0),
    Reg(373, "单色屏背光时间(Min)", "Display backlight time", "1 min", 5),
    Reg(374, "冗余模块数", "Redundant modules", "number", lambda p: 1 if p.units > 1 else 0),
    Reg(375, "系统码2", "System code 2", "bits", 0x0000),
    Reg(376, "系统码3", "System code 3", "bits", 0x0000),
    Reg(377, "输入干接点1,2", "Input dry contacts 1 (high byte) and 2 (low byte): function "
        "number", "2 bytes", 0x0102),
    Reg(378, "输入干接点3,4", "Input dry contacts 3 and 4", "2 bytes", 0x0304),
    Reg(379, "输出干接点1,2", "Output dry contacts 1 and 2", "2 bytes", 0x0102),
    Reg(380, "输出干接点3,4", "Output dry contacts 3 and 4", "2 bytes", 0x0304),
    Reg(381, "电池深度放电允许时间", "Deep discharge time allowed", "1 min", 0),
    Reg(382, "电池无检测周期", "Battery check period", "1 day", 0),
    Reg(383, "电池无检测关断时间", "Battery check off time", "1 min", 0),
    Reg(384, "电池维护周期", "Battery maintenance period", "1 day", 180),
    Reg(385, "过温控制", "Over-temperature control: 0 off, 1 on", "code", 1),
    Reg(386, "电池配置", "Battery configuration: 0 common, 1 separate", "code", 0),
    Reg(387, "电池维护时间限值(Min)", "Battery maintenance time limit (small models: backup "
        "time)", "1 min", 30),
    Reg(388, "保留", "Reserved", "", 0),
    Reg(389, "充电模块充电电流限值", "Charger module current limit (read with 390 as the lock "
        "pair)", "0.1 A", 0),
    Reg(390, "保留", "Lock value: bitwise complement of the UPS password, 0 = no password",
        "word", 0),
    Reg(392, "调试寄存器", "Debug command register (written with function code 6)", "number", 0),
    Reg(395, "UPS解锁", "Unlock: the UPS password written here unlocks the UPS", "word", 0),
    Reg(400, "校正模块编号", "Module calibrated next (0 = all); echoed by function code 6",
        "number", 0),
    Reg(401, "输出电压ph_A", "Output voltage calibration, phase A", "0.1 %", 1000),
    Reg(402, "输出电压ph_B", "Output voltage calibration, phase B", "0.1 %", 1000),
    Reg(403, "输出电压ph_C", "Output voltage calibration, phase C", "0.1 %", 1000),
    Reg(404, "旁路电压ph_A", "Bypass voltage calibration, phase A", "0.1 %", 1000),
    Reg(405, "旁路电压ph_B", "Bypass voltage calibration, phase B", "0.1 %", 1000),
    Reg(406, "旁路电压ph_C", "Bypass voltage calibration, phase C", "0.1 %", 1000),
    Reg(421, "旁路风扇维护周期", "Bypass fan maintenance period", "1 month", 60),
    Reg(422, "模块风扇维护周期", "Module fan maintenance period", "1 month", 60),
    Reg(423, "直流电容维护周期", "DC capacitor maintenance period", "1 month", 60),
    Reg(424, "时间设置(分秒)", "Clock: second (high byte) and minute (low byte), BCD",
        "BCD", 0),
    Reg(425, "时间设置(日时)", "Clock: hour (high byte) and day (low byte), BCD", "BCD", 0),
    Reg(426, "时间设置(年月)", "Clock: month (high byte) and year - 2000 (low byte), BCD",
        "BCD", 0),
] + [
    Reg(427 + i, "型号设置{}".format(i + 1), "Model text, characters {}-{} (Latin-1, high "
        "byte first)".format(2 * i + 1, 2 * i + 2), "text", lambda p, i=i: _model_text(p, i))
    for i in range(5)
] + [
    Reg(432 + i, "公司名称设置{}".format(i + 1), "Company text, characters {}-{}".format(
        2 * i + 1, 2 * i + 2), "text", lambda p, i=i: _company_text(i))
    for i in range(8)
] + [
    Reg(440, "Logo显示时间", "Logo shown for", "1 s", 3),
    Reg(441, "机柜基础功率模块数", "Base power modules of the cabinet", "number",
        lambda p: p.units),
    Reg(442, "机柜防尘网维护周期(Day)", "Cabinet dust filter maintenance period", "1 day", 90),
    Reg(443, "保质期时间", "Warranty period", "1 day", 365),
    Reg(444, "交流电容维护周期", "AC capacitor maintenance period", "1 month", 60),
    Reg(445, "辅助电源维护周期", "Auxiliary supply maintenance period", "1 month", 60),
    Reg(446, "模块防尘网维护周期", "Module dust filter maintenance period", "1 day", 90),
    Reg(447, "均充最小间隔时间(H)", "Minimum time between boost charges", "1 h", 24),
    Reg(448, "最小均充电流", "Minimum boost charge current", "0.1 A", 5),
    Reg(449, "系统码1", "System code 1", "bits", 0x0000),
    Reg(450, "输出干接点5,6", "Output dry contacts 5 and 6", "2 bytes", 0x0506),
    Reg(452, "UPS注册标记", "Registration mark", "number", 0),
    Reg(453, "UPS注册延期计时", "Registration extension", "1 day", 0),
    Reg(454, "UPS运行标记", "Running mark", "number", 1),
    Reg(455, "系统时间年月", "System date: year - 2000 (high byte), month (low byte)", "2 bytes",
        0x1806),
    Reg(456, "系统时间天时", "System date: day (high byte), hour (low byte)", "2 bytes", 0x0C0A),
    Reg(458, "辅助电源提示时间", "Auxiliary supply reminder", "1 day", 0),
    Reg(459, "交流电容提示时间", "AC capacitor reminder", "1 day", 0),
    Reg(460, "保质期提示时间", "Warranty reminder", "1 day", 0),
    Reg(461, "电池提示时间", "Battery reminder", "1 day", 0),
    Reg(462, "模块母线电容提示时间", "Module bus capacitor reminder", "1 day", 0),
    Reg(463, "模块风扇提示时间", "Module fan reminder", "1 day", 0),
    Reg(464, "旁路风扇提示时间", "Bypass fan reminder", "1 day", 0),
    Reg(466, "模块防尘网使用时间(KVX)", "Module dust filter in use", "1 day", 10),
    Reg(467, "辅助电源运行时间", "Auxiliary supply running time", "1 day", 400),
    Reg(468, "交流电容运行时间", "AC capacitor running time", "1 day", 400),
    Reg(469, "保质期计时时间", "Warranty time elapsed", "1 day", 100),
    Reg(470, "旁路风扇运行时间(H)", "Bypass fan running time", "1 h", 1234),
    Reg(471, "防尘网使用时间(Day)", "Dust filter in use", "1 day", 56),
    Reg(472, "电池放电次数(Num)", "Battery discharges", "count", 5),
    Reg(473, "电池使用时间", "Battery in use", "1 day", 300),
    Reg(474, "电池累计放电时间高位", "Battery discharge time, high word", "1 min", 0),
    Reg(475, "电池累计放电时间低位", "Battery discharge time, low word", "1 min", 720),
    Reg(476, "母线电容运行时间", "Bus capacitor running time", "1 day", 400),
    Reg(477, "模块风扇运行时间", "Module fan running time", "1 day", 400),
    Reg(478, "提示间隔及次数", "Reminder interval (high byte, days) and count (low byte)",
        "2 bytes", 0x0703),
    Reg(479, "提示开始时间", "Reminder start, HH:MM BCD", "BCD", 0x0800),
    Reg(480, "提示结束时间", "Reminder end, HH:MM BCD", "BCD", 0x1800),
    Reg(481, "AS输入配置12", "AS input configuration 1 and 2", "2 bytes", 0),
    Reg(482, "AS输出配置12", "AS output configuration 1 and 2", "2 bytes", 0),
    Reg(483, "AS输出配置34", "AS output configuration 3 and 4", "2 bytes", 0),
    Reg(484, "AS输出配置56", "AS output configuration 5 and 6", "2 bytes", 0),
    Reg(485, "防尘网自动除尘周期", "Automatic dust cleaning period", "1 day", 0),
    Reg(487, "BMS/CAN通讯端口设置", "BMS/CAN port: 0 off, 1 BMS, 2 CAN", "code", 0),
    Reg(488, "电池放电剩余容量(%)", "Battery capacity left at end of discharge", "1 %", 20),
    Reg(489, "错峰储能放电开始时间", "Peak shaving: discharge start, HH:MM BCD", "BCD", 0x1000),
    Reg(490, "错峰储能放电结束时间", "Peak shaving: discharge end, HH:MM BCD", "BCD", 0x1800),
    Reg(491, "错峰储能充电开始时间", "Peak shaving: charge start, HH:MM BCD", "BCD", 0x2300),
]
SETTINGS_FIRST, SETTINGS_LAST = 241, 500

# Calibration inputs: writing the true value of a measurement here (function
# code 6, in the unit of the measured register) makes that live register read
# the written value from then on; command 68 at register 352 undoes every
# calibration. Reading returns what was written (0 at first).
CALIBRATION = [
    (241, 1), (242, 2), (243, 3),        # bypass voltage A-C
    (244, 13), (245, 14), (246, 15),     # input voltage A-C
    (247, 25), (248, 26), (249, 27),     # output voltage A-C
    (250, 50), (251, 51),                # battery voltage + and -
]

# Command registers: written with function code 104 (the remote commands), or
# with 6 or 16; a command is carried out and not stored (reads give 0).
COMMANDS = [
    (350, "Inverter: 1 on (supply from inverter, register 117 bit 15 set), 0 off "
          "(supply from bypass, bit 15 cleared)"),
    (351, "Battery test: 1 start (register 99 = 1, battery discharging), 0 stop"),
    (352, "34 clears the stored fault waves (code 104 reply echoes it); 68 restores the "
          "calibration defaults"),
    (353, "Module command: value = module number x 256 + command; module 127 = all modules; "
          "command 1 module on, 2 module off (unit flag 'switched off by hand')"),
    (354, "Any value: clears the active alarms"),
    (355, "Any value: clears the history records"),
]
COMMAND_REGS = {reg for reg, _ in COMMANDS}

# Registers that writes are refused for (exception 02): the measured and state
# blocks, which only the device itself sets.
READ_ONLY = [(1, 240), (3071, 3190)]

# Alarm sequence: with "alarms=N" the first N entries are active. Each entry
# raises main-status registers, a unit flag, or (alarm-list models) a record
# of the function-code-66 list: (event code, unit number, 0 for the cabinet)
# for that list.
ALARM_SEQUENCE = [
    {"status": 111, "event": 33, "unit": 0},     # bypass fan fault (the cabinet's)
    {"unit_field": (1, 4), "event": 8, "unit": 1},  # unit 1 fan fault
    {"status": 112, "event": 17, "unit": 0},     # N+X redundancy lost
    {"status": 92, "event": 5, "unit": 0},       # bypass overload
    {"status": 107, "event": 3, "unit": 0},      # battery low voltage
]
ALARM_LIST_MAX = 20  # 81 registers: count, then 20 records of 4 registers

# --------------------------------------------------------------------------
# History records (function code 102)
# --------------------------------------------------------------------------

# Event codes the simulated device records, with suggested texts for
# "Config/HistoryLog.xml" (entry N of "HistoryLogs" is the text of code N;
# the same list serves the alarm list of function code 66).
HISTORY_EVENTS = [
    (0, "无", "None"),
    (1, "交流输入故障", "AC input fault"),
    (2, "旁路电压故障", "Bypass voltage fault"),
    (3, "电池低压", "Battery low voltage"),
    (4, "电池EOD", "Battery end of discharge"),
    (5, "旁路过载", "Bypass overload"),
    (6, "整流故障", "Rectifier fault"),
    (7, "逆变故障", "Inverter fault"),
    (8, "风扇故障", "Fan fault"),
    (9, "逆变过温", "Inverter over-temperature"),
    (10, "输出短路", "Output short circuit"),
    (11, "开机", "UPS switched on"),
    (12, "关机", "UPS switched off"),
    (13, "切换到旁路", "Transfer to bypass"),
    (14, "切换到逆变", "Transfer to inverter"),
    (15, "电池自检", "Battery self-test"),
    (16, "EPO", "Emergency power off"),
    (17, "失去N+X冗余", "N+X redundancy lost"),
    (33, "旁路风扇故障", "Bypass fan fault"),
]
# Action codes with suggested texts for the "hislogStsTexts" list.
HISTORY_ACTIONS = [(0, "消失", "cleared"), (1, "发生", "occurred"), (2, "操作", "operated"),
                   (3, "保留", "reserved")]
# The records the device holds, oldest first, repeated as needed:
# (event, action, unit).
HISTORY_SEQUENCE = [(11, 2, 0), (1, 1, 0), (13, 1, 0), (1, 0, 0), (14, 1, 0), (8, 1, 2),
                    (8, 0, 2), (15, 2, 0)]

# Bit layout of record bytes 0 and 1, by history layout:
#   "A" (model types ZX, KVX, KVD, ZND, ZN20): event = byte0 x 2 + bit 7 of byte1,
#       action = bits 5-6 of byte1, unit = bits 0-4 of byte1;
#   "B" (every other model type): event = byte0 x 4 + bits 6-7 of byte1,
#       action = bits 4-5 of byte1, unit = bits 0-3 of byte1.
HISTORY_LAYOUTS = ("A", "B")


def history_record(profile, index, now):
    """The 8 record bytes of history record `index` (1 = oldest)."""
    event, action, unit = HISTORY_SEQUENCE[(index - 1) % len(HISTORY_SEQUENCE)]
    unit = min(unit, profile.units)
    if profile.history_layout == "A":
        b0, b1 = event >> 1, ((event & 1) << 7) | (action << 5) | (unit & 31)
    else:
        b0, b1 = event >> 2, ((event & 3) << 6) | (action << 4) | (unit & 15)
    if profile.calendar:
        t = time.localtime(now - (1000 - index) * 3600)
        stamp = [_bcd(t.tm_sec), _bcd(t.tm_min), _bcd(t.tm_hour), _bcd(t.tm_mday),
                 _bcd(t.tm_mon), _bcd(t.tm_year - 2000)]
    else:
        v = (1000 + index * 7) * 3600 + 5 * 60 + 7   # running seconds
        stamp = [0, 0, (v >> 8) & 0xFF, v & 0xFF, (v >> 24) & 0xFF, (v >> 16) & 0xFF]
    return bytes([b0 & 0xFF, b1] + stamp)

# --------------------------------------------------------------------------
# SCode records (function code 106)
# --------------------------------------------------------------------------

SCODE_GROUPS = ("S0", "S1", "A0", "A1", "A2", "A3", "A4", "A5")
# Code words of the records, per group: four words each. Every hexadecimal
# digit is 0-9 but the C of A4 word 2: a field in a state above 9, as the
# devices report them, which the program must keep as the digit C. Record n
# adds n-1 to the last digit of S0 word 1 (0-9).
SCODE_WORDS = {
    "S0": (0x1100, 0x0010, 0x2000, 0x0001),
    "S1": (0x0101, 0x0000, 0x0100, 0x0000),
    "A0": (0x0000, 0x0001, 0x0000, 0x0000),
    "A1": (0x0010, 0x0000, 0x0000, 0x0000),
    "A2": (0x0000, 0x0000, 0x0000, 0x0000),
    "A3": (0x0000, 0x0100, 0x0000, 0x0000),
    "A4": (0x0000, 0x0000, 0x0C00, 0x0000),
    "A5": (0x0000, 0x0000, 0x0000, 0x1000),
}


def scode_record(profile, index, total, now):
    """The 72 bytes of SCode record `index` (1 = oldest) of `total`."""
    module = 1 + (index - 1) % profile.units
    t = time.localtime(now - (100 - index) * 600)
    out = [min(total, 255), module & 0x0F, _bcd(t.tm_sec), _bcd(t.tm_min), _bcd(t.tm_hour),
           _bcd(t.tm_mday), _bcd(t.tm_mon), _bcd(t.tm_year - 2000)]
    for group in SCODE_GROUPS:
        for w, word in enumerate(SCODE_WORDS[group]):
            if group == "S0" and w == 1:
                word = (word & 0xFFF0) | ((index - 1) % 10)
            out += [word >> 8, word & 0xFF]
    return bytes(out)

# --------------------------------------------------------------------------
# Fault waves (function code 105) and debug blocks (function code 108)
# --------------------------------------------------------------------------

DEFAULT_WAVES = (12, 800)  # WaveNums x ByteNumPerWave
FAULT_ID = 7               # fault id of the stored wave (inverter fault)
DEBUG_FIRST, DEBUG_BLOCKS = 1001, 4   # 4 blocks of 100 registers: 1001, 1101, 1201, 1301


def fault_wave(waves, per_wave):
    """The stored fault dump: `waves` channels of `per_wave` signed 8-bit
    samples, each a ring buffer whose fault point lies at the ring position
    returned with the samples. Channels 1-3 are voltages, 4-6 currents (the
    currents jump at the fault), the rest are slower signals."""
    ring_pos = per_wave // 2
    start = ring_pos - per_wave // 3
    if start <= 0:
        start += per_wave
    fault_at = per_wave // 3          # position of the fault in the shown order
    out = bytearray()
    for c in range(waves):
        channel = bytearray(per_wave)
        for i in range(per_wave):
            phase = 2 * math.pi * i / 100.0 - (c % 3) * 2 * math.pi / 3
            if c < 3:
                amp = 100 if i < fault_at else 60
            elif c < 6:
                amp = 40 if i < fault_at else 120
            else:
                amp, phase = 30 + 5 * c, phase / 8
            value = max(-128, min(127, round(amp * math.sin(phase))))
            channel[(start + i) % per_wave] = value & 0xFF
        out += channel
    return bytes(out), ring_pos


def fault_mark(ring_pos, calendar, now):
    """The 10 bytes of the mark block: ring position of the fault point, fault
    id, then the fault time (a BCD date with a clock, else a seconds count)."""
    out = [ring_pos >> 8, ring_pos & 0xFF, FAULT_ID >> 8, FAULT_ID & 0xFF]
    if calendar:
        t = time.localtime(now - 7200)
        out += [_bcd(t.tm_mon), _bcd(t.tm_year - 2000), _bcd(t.tm_hour), _bcd(t.tm_mday),
                _bcd(t.tm_sec), _bcd(t.tm_min)]
    else:
        s = 86400 + 3 * 60 + 7
        out += [0, 0, (s >> 24) & 0xFF, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF]
    return bytes(out)


def debug_values():
    """The 400 debug registers 1001-1400 (4 blocks of 100)."""
    return [(2048 + round(1500 * math.sin(2 * math.pi * i / 100.0 + (i // 100)))) & 0xFFFF
            for i in range(DEBUG_BLOCKS * 100)]
