#!/usr/bin/python3
"""upssim: a simulated UPS on a serial line, for tests and demonstrations.

It serves one or more Modbus slave addresses (RTU or ASCII) on a
pseudo-terminal of its own or on a device it is given, answers the standard
and the device's own function codes from the register model of upsmap.py,
and can misbehave on purpose (fault modes). See README.md for the command
line, the control channel and the register map.
"""

import os

# The parent as early as possible: the simulator ends when it changes.
PARENT_PID = os.getppid()

import argparse  # noqa: E402
import re  # noqa: E402
import selectors  # noqa: E402
import sys  # noqa: E402
import termios  # noqa: E402
import time  # noqa: E402
import tty  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import modbusframes as mf  # noqa: E402
import simbase  # noqa: E402
import updatemode  # noqa: E402
import upsmap  # noqa: E402
from upsslave import (DEFAULT_EXCEPTION, DEFAULT_LATE_MS, DEFAULT_STRAY,  # noqa: E402
                      STRAY_AFTER_S, Fault, parse_faults, parse_slave)

# --------------------------------------------------------------------------
# The line
# --------------------------------------------------------------------------

_SPEEDS = {getattr(termios, n): int(n[1:]) for n in dir(termios) if re.match(r"^B\d+$", n)}


class Port:
    """The simulator's end of the serial line: the master of a
    pseudo-terminal of its own, or a device it was given."""

    def __init__(self, device=None, baud=9600):
        self.device = device
        self.baud = baud
        self.fd = None
        self.path = None
        self._master = self._slave = None
        self._serial = None

    @property
    def is_open(self):
        return self.fd is not None

    def open(self):
        if self.device:
            import serial  # python3-serial
            self._serial = serial.Serial(self.device, baudrate=self.baud, timeout=0)
            self.fd = self._serial.fileno()
            self.path = self.device
        else:
            self._master, self._slave = os.openpty()
            tty.setraw(self._slave)
            attrs = termios.tcgetattr(self._slave)
            speed = getattr(termios, "B%d" % self.baud, termios.B9600)
            attrs[4] = attrs[5] = speed
            termios.tcsetattr(self._slave, termios.TCSANOW, attrs)
            self.fd = self._master
            self.path = os.ttyname(self._slave)
        os.set_blocking(self.fd, False)
        return self.path

    def close(self):
        if self._serial is not None:
            self._serial.close()
            self._serial = None
        for fd in (self._master, self._slave):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self._master = self._slave = None
        self.fd = None

    def line_baud(self):
        """Baud rate the program set on the line (own pseudo-terminal only)."""
        if self._slave is None:
            return None
        try:
            return _SPEEDS.get(termios.tcgetattr(self._slave)[4])
        except termios.error:
            return None

    def read(self):
        return os.read(self.fd, 4096)

    def write(self, data):
        return os.write(self.fd, data)

# --------------------------------------------------------------------------
# The simulator
# --------------------------------------------------------------------------


class DueReply:
    """A reply on its way: the frame, and the frame a collision makes of it
    (its checksum broken)."""

    def __init__(self, frame, spoiled):
        self.frame = frame
        self.spoiled = spoiled
        self.garbled = False


class Simulator:
    def __init__(self, args, slaves):
        self.args = args
        self.slaves = {s.addr: s for s in slaves}
        self.port = Port(args.device, args.baud)
        self.loop = simbase.Loop(PARENT_PID, args.parent_watch, args.max_seconds,
                                 lambda text: self.log("EV", text))
        self.sel = self.loop.sel
        self.rx = bytearray()
        self.rx_first = self.rx_last = 0.0
        self.frame_start = 0.0  # when the first byte of the frame being served arrived
        self.log_file = open(args.log, "w", buffering=1) if args.log else None
        self.control = None
        self.relay = None   # a firmware transfer holding the line (updatemode.Relay)
        self.link_made = False
        self.due = []       # replies scheduled and not sent yet (see --half-duplex)
        self.silence = max(args.silence_ms / 1000.0, 3.5 * 11 / args.baud)

    # ---- log --------------------------------------------------------------

    def log(self, kind, text):
        if self.log_file:
            self.log_file.write("%.6f %s %s\n" % (time.time(), kind, text))

    @staticmethod
    def shown(frame, framing):
        """A frame as the log shows it: RTU in hexadecimal, ASCII as its text
        without CR LF (marked when the frame lacks them)."""
        if framing != mf.ASCII:
            return frame.hex().upper()
        if frame.endswith(b"\r\n"):
            return frame[:-2].decode("latin-1")
        return frame.decode("latin-1").replace("\r", "\\r").replace("\n", "\\n") + " no-crlf"

    # ---- timers -----------------------------------------------------------

    def after(self, seconds, fn):
        self.loop.after(seconds, fn)

    # ---- port -------------------------------------------------------------

    def open_port(self):
        path = self.port.open()
        self.sel.register(self.port.fd, selectors.EVENT_READ, lambda _: self.on_port())
        self.rx.clear()
        if self.args.pty_link:
            tmp = self.args.pty_link + ".tmp%d" % os.getpid()
            os.symlink(path, tmp)
            os.replace(tmp, self.args.pty_link)
            self.link_made = True
        if self.args.ready_file:
            tmp = self.args.ready_file + ".tmp%d" % os.getpid()
            with open(tmp, "w") as f:
                f.write(path + "\n")
            os.replace(tmp, self.args.ready_file)
        self.log("EV", "open %s" % path)
        print("upssim: serving on %s%s" % (
            path, " (link %s)" % self.args.pty_link if self.args.pty_link else ""), flush=True)
        return path

    def hang_up(self, reopen_ms=None):
        """Closes the port; serves again after reopen_ms milliseconds when
        given (else after --reopen-after-ms, or on "reopen")."""
        if not self.port.is_open:
            return
        self.sel.unregister(self.port.fd)
        if self.relay is not None:
            self.relay.end("hangup")
            self.relay = None
        self.port.close()
        self.rx.clear()
        self.log("EV", "hangup")
        if reopen_ms is None:
            reopen_ms = self.args.reopen_after_ms
        if reopen_ms is not None:
            self.after(reopen_ms / 1000.0, lambda: self.reopen(quiet=True))

    def reopen(self, quiet=False):
        if self.port.is_open:
            return self.port.path
        try:
            return self.open_port()
        except OSError as exc:
            self.log("EV", "reopen failed %s" % exc)
            if quiet:
                return None
            raise ValueError("reopen failed: %s" % exc) from None

    def on_port(self):
        try:
            data = self.port.read()
        except BlockingIOError:
            return
        except OSError as exc:
            self.log("EV", "port error %s" % exc)
            self.hang_up()
            return
        if not data:
            self.log("EV", "port closed by the peer")
            self.hang_up()
            return
        if self.relay is not None and self.relay.done:
            self.relay = None
        if self.relay is not None:
            data = self.relay.from_line(data)
            if not data:
                return
        now = time.monotonic()
        if not self.rx:
            self.rx_first = now
        self.rx += data
        self.rx_last = now
        if len(self.rx) > 4096:
            self.log("EV", "receive buffer overflow, %d bytes dropped" % len(self.rx))
            self.rx.clear()
        self.process_rx(now)

    def rx_deadline(self):
        if not self.rx:
            return None
        if self.rx[:1] == b":":
            # An ASCII frame may take a second; bytes that cannot be one
            # are first tried as RTU frames once the line is silent.
            settle = self.rx_last + self.silence
            if not mf.ascii_so_far(self.rx) and settle > time.monotonic():
                return settle
            return self.rx_first + 1.0
        return self.rx_last + self.silence

    def process_rx(self, now):
        while self.rx:
            silent = now - self.rx_last >= self.silence
            colon_rtu = None
            if self.rx[:1] == b":" and not mf.ascii_so_far(self.rx):
                # RTU frames to slave 58 (0x3A, ':'), or a garbled ASCII
                # frame: their CRCs tell once the line is silent.
                if not silent:
                    return
                colon_rtu = mf.checked_rtu(mf.split_rtu(bytes(self.rx)))
            if self.rx[:1] == b":" and colon_rtu is None:
                end = self.rx.find(b"\n")
                if end >= 0:
                    frame = bytes(self.rx[:end + 1])
                    del self.rx[:end + 1]
                    self.frame_start = self.rx_first
                    self.rx_first = now
                    self.on_frame(frame, mf.ASCII)
                    continue
                if now - self.rx_first >= 1.0:
                    self.log("EV", "incomplete ASCII frame dropped %s" % self.rx.hex().upper())
                    self.rx.clear()
                return
            if not silent:
                return
            frames = mf.split_rtu(bytes(self.rx))
            good = mf.checked_rtu(frames)
            colon = self.rx.find(b":")
            if good is None and colon > 0:
                self.log("EV", "stray bytes dropped %s" % self.rx[:colon].hex().upper())
                del self.rx[:colon]
                self.rx_first = now
                continue
            self.rx.clear()
            self.frame_start = self.rx_first
            for frame in frames if good is None else good:
                self.on_frame(frame, mf.RTU)
                if not self.port.is_open:
                    break
            return

    # ---- requests ---------------------------------------------------------

    def on_frame(self, raw, framing):
        try:
            self._on_frame(raw, framing)
        except Exception as exc:  # a slip of the simulator must not end a test run
            import traceback
            traceback.print_exc()
            self.log("EV", "internal error %r" % exc)

    def _on_frame(self, raw, framing):
        baud = self.port.line_baud()
        try:
            body = mf.decode_ascii(raw) if framing == mf.ASCII else mf.decode_rtu(raw)
        except mf.FrameError as exc:
            self.log("RX", "%s %s error=%s" % (framing, self.shown(raw, framing),
                                               str(exc).replace(" ", "_")))
            return
        info = ""
        if len(body) >= 6:
            first, second = mf.u16(body, 2), mf.u16(body, 4)
            if body[1] == 6:
                info = " reg=%d value=%d" % (first, second)
            elif body[1] == 104 and len(body) >= 9:
                info = " reg=%d value=%d" % (first, mf.u16(body, 7))
            else:
                info = " start=%d count=%d" % (first, second)
            if body[1] == 109 and len(body) >= 9:
                info += " module=%d" % body[8]
        self.log("RX", "%s %s slave=%d fc=%d%s%s" % (
            framing, self.shown(raw, framing), body[0], body[1], info,
            " baud=%d" % baud if baud else ""))
        addr, code = body[0], body[1]
        if self.args.half_duplex and self.due:
            # Master and slave talked at once: the request is lost and the
            # reply on its way is garbled.
            for reply in self.due:
                reply.garbled = True
            self.log("EV", "collision slave=%d fc=%d" % (addr, code))
            return
        if addr == 0:
            for slave in self.slaves.values():
                if code in (6, 16, 104):
                    slave.handle(body, time.time())
            return
        slave = self.slaves.get(addr)
        if slave is None:
            self.log("EV", "not served slave=%d" % addr)
            return
        update = None
        if slave.update is not None and framing == mf.ASCII:
            update = updatemode.answer(slave.update, body)
        expected = mf.ASCII if code in mf.ALWAYS_ASCII else slave.framing
        if framing != expected and update is None:
            self.log("EV", "framing mismatch slave=%d fc=%d got=%s" % (addr, code, framing))
            return
        if slave.baud and baud and slave.baud != baud:
            self.log("EV", "baud mismatch slave=%d line=%d own=%d" % (addr, baud, slave.baud))
            return
        first = (body[2] << 8) | body[3] if len(body) >= 4 else None
        faults = {f.name: f for f in slave.take_faults(code, first)}
        if "silent" in faults:
            self.log("EV", "fault silent slave=%d fc=%d" % (addr, code))
            return
        if "hangup" in faults:
            # A hang-up happens once: after a reopen the slave answers again.
            slave.faults = [f for f in slave.faults if f.name != "hangup"]
            self.log("EV", "fault hangup slave=%d fc=%d" % (addr, code))
            self.after(0, self.hang_up)
            return
        if update is updatemode.MUTE:
            self.log("EV", "update mute slave=%d fc=%d" % (addr, code))
            return
        handover = update is not None and update[1]
        if update is not None:
            reply = update[0]
        elif "exception" in faults:
            reply = b""  # refused: the request is not carried out (a write changes nothing)
        else:
            reply = slave.handle(body, time.time())
        if "exception" in faults:
            f = faults["exception"]
            reply = bytes((addr, (code | 0x80) & 0xFF,
                           int(f.arg) if f.arg else DEFAULT_EXCEPTION))
        if "wrongaddr" in faults:
            f = faults["wrongaddr"]
            reply = bytes((int(f.arg) if f.arg else addr % 247 + 1,)) + reply[1:]
        if "truncated" in faults and len(reply) > 2:
            reply = reply[:-1]
        frame = mf.encode(reply, framing, lower="lowercase" in faults)
        if "badcrc" in faults:
            frame = self.spoil_checksum(reply, framing, "lowercase" in faults)
        if "cut" in faults:
            frame = frame[:max(1, len(frame) // 2)]
        delay = self.args.reply_delay_ms / 1000.0 + self.wire_hold(raw, frame)
        if "late" in faults:
            f = faults["late"]
            delay = (int(f.arg) if f.arg else self.args.late_ms) / 1000.0
        stray = None
        if "stray" in faults:
            f = faults["stray"]
            stray = bytes.fromhex(f.arg) if f.arg else DEFAULT_STRAY
        notes = " ".join(sorted(faults)) if faults else ""
        due = DueReply(frame, self.spoil_checksum(reply, framing, "lowercase" in faults))
        self.due.append(due)
        self.after(delay, lambda: self.send_due(due, framing, notes, stray))
        if handover:
            self.after(delay, lambda: self.start_update(slave))

    def start_update(self, slave):
        """Hands the line to rb for a firmware transfer (updatemode.py)."""
        if not self.port.is_open or self.relay is not None and not self.relay.done:
            return
        if not self.args.update_dir:
            import tempfile
            self.args.update_dir = tempfile.mkdtemp(prefix="upssim-update-")
        self.rx.clear()
        try:
            self.relay = updatemode.Relay(self.loop, self.args.update_dir, slave.update,
                                          lambda data: self.send_raw(data, "update"),
                                          lambda text: self.log("EV", text))
        except OSError as exc:
            self.log("EV", "update rb not started %s" % exc)

    def wire_hold(self, request, reply):
        """With --wire-baud: how much longer the reply must wait, so that it
        ends when request and reply would have crossed a real line at that
        speed (11 bits a character, 3.5 characters of silence on each side of
        each frame), counted from the request's first byte."""
        if not self.args.wire_baud:
            return 0.0
        chars = len(request) + len(reply) + 4 * 3.5
        due = self.frame_start + chars * 11.0 / self.args.wire_baud
        return max(0.0, due - time.monotonic())

    @staticmethod
    def spoil_checksum(reply, framing, lower):
        if framing == mf.ASCII:
            text = (reply + bytes(((mf.lrc(reply) + 1) & 0xFF,))).hex()
            return b":" + (text if lower else text.upper()).encode() + b"\r\n"
        frame = bytearray(mf.encode_rtu(reply))
        frame[-1] ^= 0xFF
        return bytes(frame)

    def send_due(self, due, framing, notes, stray):
        """Sends a scheduled reply, garbled when a request collided with it."""
        self.due.remove(due)
        if due.garbled:
            self.send(due.spoiled, framing, " ".join(filter(None, (notes, "collision"))), stray)
        else:
            self.send(due.frame, framing, notes, stray)

    def send(self, frame, framing, notes="", stray=None):
        if not self.port.is_open:
            self.log("EV", "reply dropped, port closed")
            return
        try:
            self.port.write(frame)
        except OSError as exc:
            self.log("EV", "write failed %s" % exc)
            return
        self.log("TX", "%s %s%s" % (framing, self.shown(frame, framing),
                                    " fault=" + notes.replace(" ", ",") if notes else ""))
        if stray:
            self.after(STRAY_AFTER_S, lambda: self.send_raw(stray, "stray"))

    def send_raw(self, data, why):
        if not self.port.is_open:
            return
        try:
            self.port.write(data)
            self.log("TX", "RAW %s %s" % (data.hex().upper(), why))
        except OSError as exc:
            self.log("EV", "write failed %s" % exc)

    # ---- control channel --------------------------------------------------

    def _slave(self, token):
        addr = int(token)
        if addr not in self.slaves:
            raise KeyError("no slave %d" % addr)
        return self.slaves[addr]

    def command(self, text):
        words = text.split()
        cmd = words[0].lower()
        if cmd == "fault":
            faults_text = " ".join(words[1:])
            for slave in self.slaves.values():
                slave.faults = parse_faults(faults_text)
            return ""
        if cmd == "slave":
            slave = self._slave(words[1])
            sub = words[2].lower()
            if sub == "fault":
                slave.faults = parse_faults(" ".join(words[3:]))
                return ""
            if sub == "set":
                reg = int(words[3])
                if not words[4:]:
                    raise ValueError("no value")
                for i, v in enumerate(words[4:]):
                    r, value = reg + i, int(v, 0) & 0xFFFF
                    if slave.read_register(r, 0) is None:
                        raise ValueError("register %d is outside the map" % r)
                    if slave.writable(r) and r not in upsmap.COMMAND_REGS:
                        slave.settings[r] = value
                    else:
                        slave.forced[r] = value
                return ""
            if sub == "unset":
                for r in words[3:]:
                    slave.forced.pop(int(r), None)
                return ""
            if sub == "get":
                reg = int(words[3])
                count = int(words[4]) if len(words) > 4 else 1
                values = [slave.read_register(r, time.time()) for r in range(reg, reg + count)]
                return " " + " ".join("-" if v is None else str(v) for v in values)
            if sub in ("history", "scode", "alarms"):
                setattr(slave, sub, int(words[3]))
                return ""
            if sub == "code":
                slave.code = int(words[3])
                return ""
            if sub == "update":
                if words[3:4] == ["off"]:
                    slave.update = None
                    return ""
                if slave.update is None:
                    slave.update = updatemode.UpdateState()
                slave.update.set(words[3:])
                return " " + slave.update.describe()
            raise ValueError("unknown slave command %r" % sub)
        if cmd == "stray":
            data = bytes.fromhex("".join(words[1:]))
            self.send_raw(data, "control")
            return ""
        if cmd == "hangup":
            self.hang_up(int(words[1]) if len(words) > 1 else None)
            return ""
        if cmd == "reopen":
            return " " + self.reopen()
        if cmd == "status":
            return " port=%s open=%d %s" % (
                self.port.path, self.port.is_open,
                " | ".join(s.describe() for s in self.slaves.values()))
        if cmd == "log":
            self.log("EV", "mark " + " ".join(words[1:]))
            return ""
        if cmd == "quit":
            self.loop.stop()
            return ""
        raise ValueError("unknown command %r" % cmd)

    # ---- main loop --------------------------------------------------------

    def run(self):
        self.loop.install_signals()
        if self.args.control:
            self.control = simbase.ControlChannel(self.loop, self.args.control, self.command,
                                                  "upssim")
        self.open_port()
        try:
            self.loop.run(poll=self.poll, due=self.rx_deadline)
        finally:
            self.cleanup()

    def poll(self, now):
        if self.rx:
            self.process_rx(now)

    def cleanup(self):
        self.log("EV", "exit")
        if self.relay is not None:
            self.relay.end("exit")
        if self.port.is_open:
            self.port.close()
        if self.control is not None:
            self.control.close()
        if self.link_made:
            try:
                os.unlink(self.args.pty_link)
            except OSError:
                pass
        if self.log_file:
            self.log_file.close()

# --------------------------------------------------------------------------
# Command line
# --------------------------------------------------------------------------


def build_parser():
    p = argparse.ArgumentParser(
        prog="upssim", description="Simulated UPS on a serial line (Modbus RTU/ASCII).")
    p.add_argument("--device", help="serve on this serial device (e.g. one end of a socat pty "
                   "pair) instead of a pseudo-terminal of its own")
    p.add_argument("--pty-link", help="symbolic link to the pseudo-terminal served")
    p.add_argument("--ready-file", help="file that receives the path served, once serving")
    p.add_argument("--control", help="UNIX socket of the control channel")
    p.add_argument("--slave", action="append", default=[],
                   help="a slave: addr=N[,model=NAME][,framing=rtu|ascii][,history=N]"
                        "[,scode=N][,alarms=N][,waves=WxB][,password=HEX][,baud=N][,code=N]"
                        "[,write16=standard|echo]; repeat for more slaves")
    p.add_argument("--fault", default="", help="fault modes of every slave at start: "
                   "NAME[:ARG][@FC[/FC]][*COUNT][,...]")
    p.add_argument("--log", help="request log file (one line per request, reply and event)")
    p.add_argument("--baud", type=int, default=9600, help="line speed (default 9600)")
    p.add_argument("--silence-ms", type=float, default=3.0,
                   help="RTU frame end: silence after the last byte (default 3 ms, at least "
                        "3.5 characters)")
    p.add_argument("--reply-delay-ms", type=float, default=0.0,
                   help="delay before every reply (default 0)")
    p.add_argument("--wire-baud", type=int, metavar="N",
                   help="hold each reply back by the time its request and reply take on a "
                        "line at N baud (11 bits a character, 3.5 characters of silence on "
                        "each side of each frame); default: no wire time")
    p.add_argument("--half-duplex", action="store_true",
                   help="one line for both directions, as RS-485: a request that comes while "
                        "a reply is due collides with it (the request gets no reply, the reply "
                        "goes out with a broken checksum); default: they pass each other")
    p.add_argument("--late-ms", type=int, default=DEFAULT_LATE_MS,
                   help="delay of the fault 'late' (default %d)" % DEFAULT_LATE_MS)
    p.add_argument("--reopen-after-ms", type=int,
                   help="after a hang-up, serve again after this many milliseconds (an own "
                        "pseudo-terminal is then a new one); default: only on 'reopen'")
    p.add_argument("--frozen", action="store_true", help="live values do not move; record time stamps count from the start")
    p.add_argument("--update-dir", help="folder of the files that firmware transfers store "
                   "(slave option update=; default: a new temporary folder)")
    simbase.add_loop_options(p)
    p.add_argument("--print-map", action="store_true",
                   help="print the register map (Markdown) and exit")
    p.add_argument("--list-models", action="store_true", help="list the models and exit")
    return p


def main(argv=None):
    args = build_parser().parse_args(argv)
    if args.print_map:
        import mapdoc
        sys.stdout.write(mapdoc.render())
        return 0
    if args.list_models:
        for name in upsmap.MODELS:
            print(name)
        return 0
    if args.pty_link and args.device:
        raise SystemExit("upssim: --pty-link needs a pseudo-terminal of its own")
    if args.pty_link and os.path.lexists(args.pty_link) and not os.path.islink(args.pty_link):
        raise SystemExit("upssim: %s exists and is no symbolic link" % args.pty_link)
    started = time.time()
    try:
        entries = args.slave or ["addr=1"]
        slaves = [parse_slave(s, args.frozen, started) for s in entries]
        faults = parse_faults(args.fault)
    except ValueError as exc:
        raise SystemExit("upssim: %s" % exc)
    if len({s.addr for s in slaves}) != len(slaves):
        raise SystemExit("upssim: a slave address is given twice")
    for s in slaves:
        s.faults = [Fault(str(f)) for f in faults]
    Simulator(args, slaves).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
