"""What the simulator tests share: a test case that starts processes into a
temporary folder, stops them afterwards and talks to a simulator's control
channel, and helpers that watch a simulator end by itself."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest


# Waits for what must happen (a start, an end, a log line) are generous:
# on a busy machine a Python simulator can take seconds to start, and a wait
# that ends on its condition costs nothing when it comes sooner.
EVENT_S = 30.0


class ProcessTestCase(unittest.TestCase):
    """Starts processes (appended to self.procs) into a temporary folder and
    stops them afterwards."""

    prefix = "simtest-"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.prefix)
        self.procs = []

    def tearDown(self):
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

    def wait_for(self, cond, timeout=EVENT_S, what="condition"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if cond():
                return
            time.sleep(0.02)
        self.fail("timed out waiting for " + what)

    def launch(self, cmd, ready):
        """Starts the simulator `cmd` (kept as self.sim) and waits until it
        has written the file `ready`; returns that file's text."""
        if os.path.exists(ready):
            os.unlink(ready)
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.procs.append(p)
        self.sim = p
        self.wait_for(lambda: os.path.exists(ready) or p.poll() is not None, what="simulator")
        if p.poll() is not None:
            self.fail("simulator ended: " + p.stderr.read().decode())
        with open(ready) as f:
            return f.read().strip()

    def check_max_seconds(self, cmd):
        """The simulator `cmd` given --max-seconds 0.3 ends by itself soon
        after it serves, with exit code 0 (its start, seconds on a busy
        machine, is not counted)."""
        ready = self.path("max-seconds.ready")
        p = subprocess.Popen(list(cmd) + ["--max-seconds", "0.3", "--ready-file", ready],
                             stdout=subprocess.DEVNULL)
        self.procs.append(p)
        self.wait_for(lambda: os.path.exists(ready) or p.poll() is not None, what="simulator")
        started = time.monotonic()
        self.assertEqual(p.wait(EVENT_S), 0)
        self.assertLess(time.monotonic() - started, 2.5)

    def control(self, text):
        """One line to the control channel at self.path("ctl"); the text
        after "ok" (an "error" answer fails the test)."""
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


def gone(pid):
    """True when the process has ended (a zombie counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def orphan(cmd, ready_path):
    """Starts `cmd` from a parent process that waits until `ready_path`
    exists and then ends without stopping it; returns the orphan's pid."""
    code = ("import os, subprocess, time\n"
            "p = subprocess.Popen(%r, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
            "print(p.pid, flush=True)\n"
            "while not os.path.lexists(%r): time.sleep(0.02)\n" % (list(cmd), ready_path))
    parent = subprocess.run([sys.executable, "-c", code], capture_output=True, timeout=EVENT_S)
    return int(parent.stdout.split()[0])
