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

    def read_frame(self, timeout=1.0, gap=0.02, until_lf=False):
        """Bytes received until `gap` seconds of silence after the first
        byte (or up to an LF), or b"" after `timeout` without any byte."""
        data = bytearray()
        deadline = time.monotonic() + timeout
        while True:
            wait = deadline - time.monotonic() if not data else gap
            if wait <= 0:
                return bytes(data)
            ready, _, _ = select.select([self.fd], [], [], wait)
            if not ready:
                return bytes(data)
            try:
                chunk = os.read(self.fd, 4096)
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

    def log_lines(self):
        with open(self.path("log")) as f:
            return [line.split() for line in f if line.strip()]
