"""Helpers of the simulator tests: start the simulator and socat, talk to
the line with raw frames built by pymodbus's own checksum helpers (so the
simulator's framing code is checked against an independent one)."""

import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import tty
import unittest

from pymodbus.utilities import computeCRC, computeLRC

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


class SimTestCase(unittest.TestCase):
    """Starts processes into a temporary folder and stops them afterwards."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="upssim-test-")
        self.procs = []
        self.lines = []

    def tearDown(self):
        for line in self.lines:
            line.close()
        for p in self.procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            if p.stderr:
                p.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def wait_for(self, cond, timeout=5.0, what="condition"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if cond():
                return
            time.sleep(0.02)
        self.fail("timed out waiting for " + what)

    def start_sim(self, *args, device=None):
        """Starts the simulator (own pseudo-terminal unless a device is given)
        with a control socket, a log and a ready file; returns the path served."""
        ready = self.path("ready")
        if os.path.exists(ready):
            os.unlink(ready)
        cmd = [PYTHON, SIM, "--control", self.path("ctl"), "--log", self.path("log"),
               "--ready-file", ready, "--max-seconds", "60"]
        cmd += ["--device", device] if device else ["--pty-link", self.path("ups")]
        cmd += list(args)
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.procs.append(p)
        self.sim = p
        self.wait_for(lambda: os.path.exists(ready) or p.poll() is not None, what="simulator")
        if p.poll() is not None:
            self.fail("simulator ended: " + p.stderr.read().decode())
        with open(ready) as f:
            return f.read().strip()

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

    def control(self, text):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(self.path("ctl"))
            s.sendall(text.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        answer = answer.decode().strip()
        self.assertTrue(answer.startswith("ok"), answer)
        return answer[2:].strip()

    def log_lines(self):
        with open(self.path("log")) as f:
            return [line.split() for line in f if line.strip()]
