"""Firmware update mode of the simulated UPS.

A slave with an update state (slave option `update=STATUS`) takes the
program's firmware update: an ASCII write (function code 104) of an update
code (16, 32, 17, 34) to register 357 is answered, and then the line is
handed to an `rb` child (lrzsz's YMODEM receiver, on a pseudo-terminal of
its own) until the EOT exchange is over, the sender cancels, rb ends or the
program sends Modbus again. The file rb stores lands in the update folder.
After that the slave answers the status reads of 2157 (STATUS), 2162 and
2163 and the writes (104) of 2164 and 2165.

Standard library only; the simulator calls `answer` for every request of a
slave in update mode and hands the line to a `Relay` after the reply to
register 357.
"""

import os
import selectors
import subprocess
import time
import tty

CODE_REG = 357
UPDATE_CODES = (16, 32, 17, 34)
STATUS_REG, REC_REG, INV_REG, CONFIRM_REG, CLOSE_REG = 2157, 2162, 2163, 2164, 2165
READ_REGS = (STATUS_REG, REC_REG, INV_REG)
WRITE_REGS = (CONFIRM_REG, CLOSE_REG)

SOH, STX, EOT, ACK, CAN = 0x01, 0x02, 0x04, 0x06, 0x18
BLOCK_LENGTH = {SOH: 133, STX: 1029}
IDLE_LIMIT_S = 15.0      # a transfer without a byte from the program for this long ends
DROP_AFTER_S = 1.0       # after a transfer, leftover bytes (EOT, CAN, a cut block) are dropped
SETTLE_LIMIT_S = 0.5     # the longest wait for rb to sleep after an answer (see Relay._rb_settled)

MUTE = object()          # answer(): leave the request unanswered


def _u16(b, i):
    return (b[i] << 8) | b[i + 1]


class UpdateState:
    """The update settings and results of one slave."""

    def __init__(self, status=6):
        self.status = status & 0xFFFF
        self.rec = 0            # register 2162
        self.inv = 0            # register 2163
        self.mute = set()       # update registers left unanswered
        self.kill = None        # rb is killed when data block kill + 1 begins
        self.written = {}       # 2164, 2165 -> last value written
        self.transfers = 0

    def set(self, words):
        """KEY=VALUE words: status, rec, inv (numbers), mute (REG/REG or
        none), kill (data blocks or none)."""
        for word in words:
            key, sep, value = word.partition("=")
            key = key.lower()
            if not sep:
                raise ValueError("bad update option %r" % word)
            if key in ("status", "rec", "inv"):
                setattr(self, key, int(value, 0) & 0xFFFF)
            elif key == "mute":
                regs = set() if value.lower() == "none" else {int(r) for r in value.split("/")}
                unknown = regs - set(READ_REGS + WRITE_REGS + (CODE_REG,))
                if unknown:
                    raise ValueError("not an update register: %s" % sorted(unknown))
                self.mute = regs
            elif key == "kill":
                self.kill = None if value.lower() == "none" else int(value)
            else:
                raise ValueError("unknown update option %r" % key)

    def describe(self):
        return "status=%d rec=%d inv=%d mute=%s kill=%s transfers=%d written=%s" % (
            self.status, self.rec, self.inv,
            "/".join(str(r) for r in sorted(self.mute)) or "none",
            "none" if self.kill is None else self.kill, self.transfers,
            "/".join("%d:%d" % kv for kv in sorted(self.written.items())) or "none")


def answer(state, body):
    """The update mode's answer to a request body: None when the request is
    not an update request, MUTE when it stays unanswered, else (reply body,
    True when the line goes to rb after the reply)."""
    code = body[1]
    if code == 104 and len(body) == 9 and _u16(body, 4) == 1 and body[6] == 2:
        reg, value = _u16(body, 2), _u16(body, 7)
        if reg == CODE_REG and value in UPDATE_CODES:
            return MUTE if reg in state.mute else (bytes(body), True)
        if reg in WRITE_REGS:
            if reg in state.mute:
                return MUTE
            state.written[reg] = value
            return bytes(body), False
    if code == 3 and len(body) == 6 and _u16(body, 4) == 1:
        reg = _u16(body, 2)
        if reg in READ_REGS:
            if reg in state.mute:
                return MUTE
            value = {STATUS_REG: state.status, REC_REG: state.rec, INV_REG: state.inv}[reg]
            return bytes(body[:2]) + bytes((2, value >> 8, value & 0xFF)), False
    return None


class Relay:
    """One YMODEM transfer: the bytes of the line go to an rb child and rb's
    answers back to the line. It follows the blocks the program sends (to
    count them, to see EOT and CAN, and to kill rb on purpose) and the ACK
    that answers EOT, which ends the transfer. rb then waits for a closing
    header that the program does not send, so it is stopped.

    `write_line(bytes)` writes to the program's line, `log(text)` writes an
    event line. After the end, `from_line` drops what is left of the
    transfer (more EOT, CAN, a cut block) until a ":" or DROP_AFTER_S."""

    def __init__(self, loop, folder, state, write_line, log):
        self.loop, self.state, self.write_line, self.log = loop, state, write_line, log
        self.need = 0            # bytes still to come of the block being relayed
        self.blocks = 0          # blocks begun, the header block included
        self.cans = 0
        self.eot_sent = False
        self.active = True
        self.ended_at = None
        self.last_rx = time.monotonic()
        self.answered = False    # rb answered since the program's last bytes
        os.makedirs(folder, exist_ok=True)
        master, slave = os.openpty()
        tty.setraw(slave)
        try:
            self.proc = subprocess.Popen(["rb", "-b", "-y", "-q"], stdin=slave, stdout=slave,
                                         stderr=subprocess.DEVNULL, cwd=folder,
                                         start_new_session=True, close_fds=True)
        finally:
            os.close(slave)
        self.master = master
        loop.sel.register(master, selectors.EVENT_READ, lambda _: self._from_rb())
        state.transfers += 1
        self.log("update transfer to rb pid=%d folder=%s" % (self.proc.pid, folder))
        self.loop.after(1.0, self._watch)

    @property
    def done(self):
        """True once the transfer and its leftovers are over."""
        return not self.active and (time.monotonic() - self.ended_at >= DROP_AFTER_S)

    # ---- the program's side -------------------------------------------------

    def from_line(self, data):
        """Takes bytes from the program's line; returns the bytes that are
        not the transfer's (they are Modbus again)."""
        if not self.active:
            colon = data.find(b":")
            if colon < 0:
                self.log("update dropped %s" % data.hex().upper())
                return b""
            if colon:
                self.log("update dropped %s" % data[:colon].hex().upper())
            self.ended_at = time.monotonic() - DROP_AFTER_S
            return data[colon:]
        self.last_rx = time.monotonic()
        out = bytearray()
        i = 0
        while i < len(data):
            if self.need:
                take = min(self.need, len(data) - i)
                out += data[i:i + take]
                self.need -= take
                i += take
                continue
            byte = data[i]
            if byte != CAN and self.cans:
                self.log("update can count=%d" % self.cans)
                self.cans = 0
            if byte in BLOCK_LENGTH:
                data_block = self.blocks > 0
                if data_block and self.state.kill is not None and self.blocks > self.state.kill:
                    self._relay(out)
                    self.end("rb killed before data block %d" % self.blocks)
                    return b""
                self.log("update %s size=%d" % ("block n=%d" % self.blocks if data_block else "header",
                                                BLOCK_LENGTH[byte] - 5))
                self.blocks += 1
                self.need = BLOCK_LENGTH[byte]
                continue
            if byte == EOT:
                self.log("update eot")
                self.eot_sent = True
            elif byte == CAN:
                self.cans += 1
            else:
                # Not YMODEM: the program speaks Modbus again.
                self._relay(out)
                self.end("program left the transfer")
                return bytes(data[i:])
            out.append(byte)
            i += 1
        self._relay(out)
        return b""

    def _rb_settled(self):
        """rb drops its input right after each answer it writes, then sleeps
        in its next read. A device's boot loader loses nothing it is sent,
        so bytes that follow an answer wait until rb sleeps (or has gone),
        at most SETTLE_LIMIT_S."""
        deadline = time.monotonic() + SETTLE_LIMIT_S
        while time.monotonic() < deadline:
            try:
                with open("/proc/%d/stat" % self.proc.pid) as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except (OSError, IndexError):
                return
            if state in ("S", "Z", "X"):
                return
            time.sleep(0.0005)

    def _relay(self, data):
        if data and self.answered:
            self.answered = False
            self._rb_settled()
        view = memoryview(bytes(data))
        while view and self.active:
            try:
                n = os.write(self.master, view)
            except BlockingIOError:
                time.sleep(0.001)
                continue
            except OSError:
                return
            view = view[n:]

    # ---- rb's side ----------------------------------------------------------

    def _from_rb(self):
        try:
            data = os.read(self.master, 4096)
        except OSError:
            data = b""
        if not data:
            self.end("rb exited code=%s" % self.proc.poll())
            return
        if self.eot_sent and ACK in data:
            self.write_line(data[:data.index(ACK) + 1])
            self.log("update complete")
            self.end("eot acknowledged")
            return
        self.answered = True
        self.write_line(data)

    def _watch(self):
        if not self.active:
            return
        if time.monotonic() - self.last_rx >= IDLE_LIMIT_S:
            self.end("no byte from the program for %d s" % IDLE_LIMIT_S)
            return
        self.loop.after(1.0, self._watch)

    def end(self, why):
        if not self.active:
            return
        if self.cans:
            self.log("update can count=%d" % self.cans)
            self.cans = 0
        self.active = False
        self.ended_at = time.monotonic()
        try:
            self.loop.sel.unregister(self.master)
        except (KeyError, ValueError):
            pass
        if self.proc.poll() is None:
            self.proc.kill()
        try:
            self.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            pass
        os.close(self.master)
        self.log("update end %s" % why)
