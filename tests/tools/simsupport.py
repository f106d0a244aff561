"""Helpers of the simulator tests: start the simulator and socat, talk to
the line with raw frames built by pymodbus's own checksum helpers (so the
simulator's framing code is checked against an independent one)."""

import os
import select
import subprocess
import time
import tty

from pymodbus.utilities import computeCRC, computeLRC

from simtest import ProcessTestCase

ROOT = os.environ.get("UPS_SOURCE_ROOT") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
SIM = os.path.join(ROOT, "tools", "upssim", "upssim.py")
PYTHON = "/usr/bin/python3"
# A reply that must come is awaited generously: on a busy machine the
# simulator answers late. A wait that checks that nothing comes stays short,
# and follows proof in the log that the simulator handled the request.
REPLY_S = 5.0
SILENCE_S = 0.3


def rtu(body_hex):
    body = bytes.fromhex(body_hex)
    crc = computeCRC(body)
    return body + bytes((crc >> 8, crc & 0xFF))


def ascii_frame(body_hex):
    body = bytes.fromhex(body_hex)
    return b":" + (body + bytes((computeLRC(body) & 0xFF,))).hex().upper().encode() + b"\r\n"


def rtu_ok(frame):
    crc = computeCRC(frame[:-2])
    return len(frame) >= 4 and frame[-2:] == bytes((crc >> 8, crc & 0xFF))


def ascii_body(frame):
    """Body of an ASCII reply (LRC checked, either case); None when bad."""
    if not (frame.startswith(b":") and frame.endswith(b"\r\n")):
        return None
    raw = bytes.fromhex(frame[1:-2].decode())
    if computeLRC(raw[:-1]) & 0xFF != raw[-1]:
        return None
    return raw[:-1]


class Line:
    """The test's end of the serial line."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd)

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def send(self, frame):
        os.write(self.fd, frame)

    def read_frame(self, timeout=REPLY_S, gap=0.02, until_lf=False, size=None):
        """Bytes received until `gap` seconds of silence after the first
        byte (or up to an LF, or `size` bytes), or b"" after `timeout`
        without any byte."""
        data = bytearray()
        deadline = time.monotonic() + timeout
        while True:
            wait = deadline - time.monotonic() if not data else gap
            if wait <= 0 or size is not None and len(data) >= size:
                return bytes(data)
            ready, _, _ = select.select([self.fd], [], [], wait)
            if not ready:
                return bytes(data)
            try:
                chunk = os.read(self.fd, 4096 if size is None else size - len(data))
            except BlockingIOError:
                continue
            if not chunk:
                raise EOFError("line hung up")
            data += chunk
            if until_lf and data.endswith(b"\n"):
                return bytes(data)

    def ask(self, frame, **kw):
        self.send(frame)
        return self.read_frame(until_lf=frame.startswith(b":"), **kw)


class SimTestCase(ProcessTestCase):
    """Starts processes into a temporary folder, opens lines, and stops and
    closes them afterwards."""

    prefix = "upssim-test-"

    def setUp(self):
        super().setUp()
        self.lines = []

    def tearDown(self):
        for line in self.lines:
            line.close()
        super().tearDown()

    def start_sim(self, *args, device=None):
        """Starts the simulator (own pseudo-terminal unless a device is given)
        with a control socket, a log and a ready file; returns the path served."""
        ready = self.path("ready")
        cmd = [PYTHON, SIM, "--control", self.path("ctl"), "--log", self.path("log"),
               "--ready-file", ready, "--max-seconds", "60"]
        cmd += ["--device", device] if device else ["--pty-link", self.path("ups")]
        return self.launch(cmd + list(args), ready)

    def socat_pair(self):
        a, b = self.path("a"), self.path("b")
        p = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        self.wait_for(lambda: os.path.exists(a) and os.path.exists(b), what="socat")
        return a, b

    def line(self, path=None):
        line = Line(path or self.path("ups"))
        self.lines.append(line)
        return line

    def log_texts(self):
        with open(self.path("log")) as f:
            return [line.rstrip("\n") for line in f if line.strip()]

    def log_lines(self):
        return [line.split() for line in self.log_texts()]

    def wait_for_log(self, *parts, since=0):
        """Waits until a log line after the first `since` holds every text
        of `parts`; returns that line's words."""
        found = []

        def seen():
            found[:] = [line.split() for line in self.log_texts()[since:]
                        if all(p in line for p in parts)]
            return bool(found)
        self.wait_for(seen, timeout=REPLY_S, what="a log line with " + repr(parts))
        return found[0]

    def ask_unanswered(self, line, frame, *handled):
        """Sends `frame` and waits until the log shows the simulator handled
        it (a new line holding every text of `handled`); returns what came
        in a short wait after that: b"" when nothing did."""
        since = len(self.log_texts())
        line.send(frame)
        self.wait_for_log(*handled, since=since)
        return line.read_frame(timeout=SILENCE_S)
