"""The simulated UPS at one slave address: its register model (from
upsmap.py), what it answers to each function code, and the fault modes that
make it misbehave on purpose. upssim.py serves such slaves on a line."""

import math
import re
import time

import modbusframes as mf
import simbase
import updatemode
import upsmap

# --------------------------------------------------------------------------
# Fault modes
# --------------------------------------------------------------------------

FAULT_NAMES = ("silent", "wrongaddr", "badcrc", "truncated", "cut", "exception",
               "lowercase", "stray", "late", "hangup")
FAULT_ALIASES = {"badlrc": "badcrc", "wrong-address": "wrongaddr", "lower": "lowercase"}
DEFAULT_LATE_MS = 1800
DEFAULT_STRAY = bytes.fromhex("55AA00FF")
STRAY_AFTER_S = 0.3   # stray bytes follow a reply after the program's 200 ms RTU silence
DEFAULT_EXCEPTION = 4  # slave device failure

_FAULT_RE = re.compile(r"^(?P<name>[a-z-]+)(?::(?P<arg>[^@#*]+))?"
                       r"(?:@(?P<codes>[0-9]+(?:/[0-9]+)*))?"
                       r"(?:#(?P<regs>[0-9]+(?:/[0-9]+)*))?(?:\*(?P<count>[0-9]+))?$",
                       re.IGNORECASE)


class Fault:
    """One fault mode: NAME[:ARG][@FC[/FC...]][#REG[/REG...]][*COUNT]."""

    def __init__(self, text):
        m, name = simbase.match_fault(_FAULT_RE, text, FAULT_NAMES, FAULT_ALIASES)
        self.name = name
        self.arg = m.group("arg")
        self.codes = {int(c) for c in m.group("codes").split("/")} if m.group("codes") else None
        self.regs = {int(r) for r in m.group("regs").split("/")} if m.group("regs") else None
        self.count = int(m.group("count")) if m.group("count") else None
        if self.arg is not None:
            try:
                if name == "stray":
                    bytes.fromhex(self.arg)
                elif name in ("wrongaddr", "exception", "late"):
                    int(self.arg)
                else:
                    raise ValueError
            except ValueError:
                raise ValueError("bad argument in fault entry: %r" % text) from None

    def matches(self, code, first=None):
        return ((self.codes is None or code in self.codes)
                and (self.regs is None or first in self.regs))

    def __str__(self):
        s = self.name
        if self.arg is not None:
            s += ":" + self.arg
        if self.codes:
            s += "@" + "/".join(str(c) for c in sorted(self.codes))
        if self.regs:
            s += "#" + "/".join(str(r) for r in sorted(self.regs))
        if self.count is not None:
            s += "*%d" % self.count
        return s


def parse_faults(text):
    return simbase.parse_fault_list(text, Fault)

# --------------------------------------------------------------------------
# One slave: the register model of one simulated UPS
# --------------------------------------------------------------------------


def _words(values):
    out = bytearray()
    for v in values:
        out += bytes(((v >> 8) & 0xFF, v & 0xFF))
    return bytes(out)


class ModbusException(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


class Slave:
    """A simulated UPS at one slave address."""

    def __init__(self, addr, model=upsmap.DEFAULT_MODEL, framing=mf.RTU, history=3, scode=3,
                 alarms=1, waves=upsmap.DEFAULT_WAVES, password=None, baud=None, code=None,
                 write16="standard", frozen=False, started=None, update=None):
        if model not in upsmap.MODELS:
            raise ValueError("unknown model: %r" % model)
        if not 1 <= addr <= 247:
            raise ValueError("slave address out of range: %d" % addr)
        self.addr = addr
        self.profile = upsmap.MODELS[model]
        self.framing = framing
        self.history = history
        self.scode = scode
        self.alarms = alarms
        self.waves = waves
        self.baud = baud
        self.code = self.profile.code if code is None else code
        self.write16 = write16
        self.frozen = frozen
        self.started = time.time() if started is None else started
        self.faults = []
        # Firmware update mode (updatemode.py), None when off.
        self.update = None if update is None else updatemode.UpdateState(update)
        self.inverter_on = True
        self.battery_test = False
        self.modules_off = set()
        self.calibrated = {}   # live register -> value written through calibration
        self.forced = {}       # register -> value set through the control channel
        self.settings = {}
        for row in upsmap.SETTINGS:
            self.settings[row.reg] = row.base(self.profile) & 0xFFFF
        t = time.localtime(self.started)
        bcd = upsmap._bcd
        self.settings[424] = (bcd(t.tm_sec) << 8) | bcd(t.tm_min)
        self.settings[425] = (bcd(t.tm_hour) << 8) | bcd(t.tm_mday)
        self.settings[426] = (bcd(t.tm_mon) << 8) | bcd(t.tm_year - 2000)
        if password is not None:
            self.settings[390] = ~password & 0xFFFF
        self.wave, self.ring_pos = upsmap.fault_wave(*waves)
        self.wave_cleared = False
        self.debug = upsmap.debug_values()
        self._live = {r.reg: r for r in upsmap.LIVE}
        self._status = {r.reg: r for r in upsmap.STATUS}
        self._module = {r.reg: r for r in upsmap.MODULE}

    # ---- faults -----------------------------------------------------------

    def take_faults(self, code, first=None):
        """The fault modes that apply to a request of this function code and
        first register; counted modes are used up."""
        active = [f for f in self.faults if f.matches(code, first)]
        for f in active:
            if f.count is not None:
                f.count -= 1
        self.faults = [f for f in self.faults if f.count is None or f.count > 0]
        return active

    # ---- register values --------------------------------------------------

    def _moving(self, row, now):
        base = row.base(self.profile)
        if row.reg in self.calibrated:
            base = self.calibrated[row.reg]
        if row.jitter and not self.frozen and base:
            period = 13.0 + (row.reg % 11)
            base += round(row.jitter * math.sin(now / period * 2 * math.pi + row.reg))
        return base & 0xFFFF

    def active_alarms(self):
        return upsmap.ALARM_SEQUENCE[:max(0, self.alarms)]

    def _status_value(self, reg):
        p = self.profile
        row = self._status.get(reg)
        v = row.base(p) if row else 0
        if reg == 81:
            v = 1 if self.inverter_on else 2
        elif reg == 82:
            v = 3 if self.battery_test else 1
        elif reg == 99:
            v = 1 if self.battery_test else 0
        elif reg == 117:
            v = (v | 0x8000) if self.inverter_on else (v & 0x7FFF)
        elif reg == 118:
            v = 1 if self.alarms > 0 else 0
        elif reg in (119, 120):
            word = 0
            for unit in range(1, min(p.units, 32) + 1):
                if (reg == 120) == (unit <= 16):
                    word |= 1 << ((unit - 1) % 16)
            v = word
        for alarm in self.active_alarms():
            if alarm.get("status") == reg:
                v = 1
        return v & 0xFFFF

    def _unit_slot(self, reg, base, stride):
        """(unit number from 1, offset in its registers), or None when that
        unit is not fitted."""
        unit, offset = divmod(reg - base, stride)
        return (unit + 1, offset) if unit < self.profile.units else None

    def _unit_faults(self):
        return {a["unit_field"] for a in self.active_alarms() if "unit_field" in a}

    def _unit_value(self, reg):
        slot = self._unit_slot(reg, upsmap.UNIT_BASE, upsmap.UNIT_STRIDE)
        if slot is None:
            return 0
        unit, field = slot
        faults = self._unit_faults()
        if field == 0:
            return 1
        if field == 9:
            return 1 if unit in self.modules_off else 0
        if field == 10:
            return 2 if (unit, 4) in faults else (0 if unit in self.modules_off else 1)
        return 1 if (unit, field) in faults else 0

    def _unit_word(self, reg):
        slot = self._unit_slot(reg, upsmap.UNIT_WORDS_BASE, upsmap.UNIT_WORDS_STRIDE)
        if slot is None:
            return 0
        module, word = slot
        faults = self._unit_faults()
        if word == 0:
            v = upsmap.UNIT_STATE_RUNNING
            if module in self.modules_off:
                v = (v & ~0x00F6) | 0x0100
            elif (module, 4) in faults:
                v = (v & ~0x00F0) | 0x0020
            return v
        if word == 1:
            bits = 0
            for (u, field) in faults:
                if u == module and 1 <= field <= 8:
                    bits |= 1 << (field - 1)
            return bits
        if word == 2:
            return self.profile.module_kva
        return 0

    def read_register(self, reg, now):
        """Value of one register of the common map (codes 3, 4 and 101);
        None outside the map."""
        if reg in self.forced:
            return self.forced[reg]
        if 1 <= reg <= 80:
            row = self._live.get(reg)
            if reg == 78:
                return self.code & 0xFFFF
            return self._moving(row, now) if row else 0
        if 81 <= reg <= 120:
            return self._status_value(reg)
        if 121 <= reg <= 240:
            return self._unit_value(reg)
        if upsmap.SETTINGS_FIRST <= reg <= upsmap.SETTINGS_LAST:
            if reg in upsmap.COMMAND_REGS:
                return 0
            return self.settings.get(reg, 0)
        if upsmap.UNIT_WORDS_BASE <= reg < upsmap.UNIT_WORDS_BASE + 120:
            return self._unit_word(reg)
        return None

    def module_register(self, module, reg, now):
        row = self._module.get(reg)
        if reg == upsmap.MODULE_FIRST:
            return module
        if row is None:
            return 0
        if module in self.modules_off and (2026 <= reg <= 2028 or 2041 <= reg <= 2052):
            return 0  # a module switched off carries no load
        return self._moving(row, now)

    def alarm_list(self, now):
        """The 81 registers of the code-66 alarm list: count, then 4 registers
        per alarm (event x 128 + unit, then the time as BCD pairs)."""
        regs = [0] * 81
        if not self.profile.alarm_list:
            return regs
        alarms = self.active_alarms()[:upsmap.ALARM_LIST_MAX]
        bcd = upsmap._bcd
        t = time.localtime(self.started)
        regs[0] = len(alarms)
        for k, a in enumerate(alarms):
            regs[1 + 4 * k] = ((a["event"] << 7) | (a["unit"] & 31)) & 0xFFFF
            regs[2 + 4 * k] = (bcd(t.tm_sec) << 8) | bcd(t.tm_min)
            regs[3 + 4 * k] = (bcd(t.tm_hour) << 8) | bcd(t.tm_mday)
            regs[4 + 4 * k] = (bcd(t.tm_mon) << 8) | bcd(t.tm_year - 2000)
        return regs

    def wave_blocks(self):
        return self.waves[0] * self.waves[1] // 200

    # ---- writes and commands ----------------------------------------------

    @staticmethod
    def writable(reg):
        if any(a <= reg <= b for a, b in upsmap.READ_ONLY):
            return False
        return upsmap.SETTINGS_FIRST <= reg <= upsmap.SETTINGS_LAST

    def write_register(self, reg, value):
        value &= 0xFFFF
        if reg in upsmap.COMMAND_REGS:
            self.command(reg, value)
            return
        for cal_reg, live_reg in upsmap.CALIBRATION:
            if reg == cal_reg:
                self.calibrated[live_reg] = value
        self.settings[reg] = value

    def command(self, reg, value):
        if reg == 350:
            self.inverter_on = bool(value)
        elif reg == 351:
            self.battery_test = bool(value)
        elif reg == 352:
            if value == 34:
                self.wave_cleared = True
            elif value == 68:
                self.calibrated.clear()
                for cal_reg, _ in upsmap.CALIBRATION:
                    self.settings.pop(cal_reg, None)
        elif reg == 353:
            module, cmd = value >> 8, value & 0xFF
            modules = range(1, self.profile.units + 1) if module == 127 else [module]
            for m in modules:
                if cmd == 1:
                    self.modules_off.discard(m)
                elif cmd == 2 and 1 <= m <= self.profile.units:
                    self.modules_off.add(m)
        elif reg == 354:
            self.alarms = 0
        elif reg == 355:
            self.history = 0

    # ---- requests ---------------------------------------------------------

    def handle(self, body, now):
        """The reply body (address, code, data) to a request body; an
        exception reply when the request cannot be served."""
        try:
            return self._handle(body, now)
        except ModbusException as exc:
            return bytes((body[0], (body[1] | 0x80) & 0xFF, exc.code))

    def _handle(self, body, now):
        addr, code = body[0], body[1]
        head = bytes((addr, code))
        if code in (3, 4, 101, 66, 102, 105, 106, 108):
            if len(body) != 6:
                raise ModbusException(3)
            start, count = mf.u16(body, 2), mf.u16(body, 4)
            data = self._read(code, start, count, now)
            return head + bytes((len(data),)) + data
        if code == 109:
            if len(body) != 9:
                raise ModbusException(3)
            start, count, module = mf.u16(body, 2), mf.u16(body, 4), body[8]
            if not 1 <= count <= 125:
                raise ModbusException(3)
            if not 1 <= module <= self.profile.units:
                raise ModbusException(2)
            if start < upsmap.MODULE_FIRST or start + count - 1 > upsmap.MODULE_LAST:
                raise ModbusException(2)
            data = _words(self.module_register(module, r, now) for r in range(start, start + count))
            return head + bytes((len(data),)) + data
        if code == 6:
            if len(body) != 6:
                raise ModbusException(3)
            reg, value = mf.u16(body, 2), mf.u16(body, 4)
            if not self.writable(reg):
                raise ModbusException(2)
            self.write_register(reg, value)
            return bytes(body)
        if code == 16:
            if len(body) < 7:
                raise ModbusException(3)
            start, count, nbytes = mf.u16(body, 2), mf.u16(body, 4), body[6]
            if not 1 <= count <= 123 or nbytes != 2 * count or len(body) != 7 + nbytes:
                raise ModbusException(3)
            if not all(self.writable(r) for r in range(start, start + count)):
                raise ModbusException(2)
            for i in range(count):
                self.write_register(start + i, mf.u16(body, 7 + 2 * i))
            return bytes(body) if self.write16 == "echo" else bytes(body[:6])
        if code == 104:
            if len(body) != 9 or mf.u16(body, 4) != 1 or body[6] != 2:
                raise ModbusException(3)
            reg, value = mf.u16(body, 2), mf.u16(body, 7)
            if reg in upsmap.COMMAND_REGS or self.writable(reg):
                self.write_register(reg, value)
            else:
                raise ModbusException(2)
            return bytes(body)
        raise ModbusException(1)

    def record_clock(self, now):
        """The time the stamps of history and SCode records count back from:
        the start when frozen (every download of a record is the same)."""
        return self.started if self.frozen else now

    def _read(self, code, start, count, now):
        p = self.profile
        if code in (3, 4, 101):
            if not 1 <= count <= 125:
                raise ModbusException(3)
            values = [self.read_register(r, now) for r in range(start, start + count)]
            if any(v is None for v in values):
                raise ModbusException(2)
            return _words(values)
        if code == 66:
            if not 1 <= count <= 81 or start + count > 81:
                raise ModbusException(2)
            return _words(self.alarm_list(now)[start:start + count])
        if code == 102:
            if count != 5:
                raise ModbusException(3)
            total = self.history
            record = upsmap.history_record(p, start, self.record_clock(now)) if 1 <= start <= total else bytes(8)
            return record + bytes(((total >> 8) & 0xFF, total & 0xFF))
        if code == 106:
            if count != 36:
                raise ModbusException(3)
            total = self.scode
            if 1 <= start <= total:
                return upsmap.scode_record(p, start, total, self.record_clock(now))
            return bytes((min(total, 255),)) + bytes(71)
        if code == 105:
            if count == 5:
                if self.wave_cleared:
                    return bytes(10)
                return upsmap.fault_mark(self.ring_pos, p.calendar, self.started)
            if count != 100:
                raise ModbusException(3)
            block, rest = divmod(start - 1, 100)
            if rest or not 0 <= block < self.wave_blocks():
                raise ModbusException(2)
            if self.wave_cleared:
                return bytes(200)
            return self.wave[block * 200:block * 200 + 200]
        if code == 108:
            first = upsmap.DEBUG_FIRST
            last = first + 100 * upsmap.DEBUG_BLOCKS - 1
            if not 1 <= count <= 100:
                raise ModbusException(3)
            if start < first or start + count - 1 > last:
                raise ModbusException(2)
            return _words(self.debug[start - first:start - first + count])
        raise ModbusException(1)

    def describe(self):
        return "addr=%d model=%s framing=%s faults=%s" % (
            self.addr, self.profile.name, self.framing,
            ",".join(str(f) for f in self.faults) or "none")


SLAVE_KEYS = ("addr", "model", "framing", "history", "scode", "alarms", "waves", "password",
              "baud", "code", "write16", "update")


def parse_slave(text, frozen=False, started=None):
    """addr=N,model=NAME,framing=rtu|ascii,history=N,scode=N,alarms=N,
    waves=WxB,password=HEX,baud=N,code=N,write16=standard|echo"""
    kw = {}
    for part in text.split(","):
        if not part.strip():
            continue
        key, sep, value = part.partition("=")
        key = key.strip().lower()
        if not sep or key not in SLAVE_KEYS:
            raise ValueError("bad slave option %r (keys: %s)" % (part, ", ".join(SLAVE_KEYS)))
        kw[key] = value.strip()
    if "addr" not in kw:
        raise ValueError("slave without addr=: %r" % text)
    args = {"frozen": frozen, "started": started}
    args["model"] = kw.get("model", upsmap.DEFAULT_MODEL)
    framing = kw.get("framing", "rtu").upper()
    if framing not in (mf.RTU, mf.ASCII):
        raise ValueError("framing must be rtu or ascii: %r" % framing)
    args["framing"] = framing
    for key in ("history", "scode", "alarms", "baud", "code", "update"):
        if key in kw:
            args[key] = int(kw[key])
    if "waves" in kw:
        w, _, b = kw["waves"].lower().partition("x")
        args["waves"] = (int(w), int(b))
    if "password" in kw:
        args["password"] = int(kw["password"], 16) & 0xFFFF
    if "write16" in kw:
        if kw["write16"] not in ("standard", "echo"):
            raise ValueError("write16 must be standard or echo")
        args["write16"] = kw["write16"]
    return Slave(int(kw["addr"]), **args)
