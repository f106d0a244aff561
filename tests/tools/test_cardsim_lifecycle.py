"""The card simulator stops by itself (SIGTERM, parent death, --max-seconds,
"quit"), serves only loopback addresses, and its README shows the values it
serves."""

import os
import re
import signal
import socket
import subprocess
import sys
import time
import unittest

from cardsimsupport import PYTHON, ROOT, SIM, CardTestCase


def gone(pid):
    """True when the process has ended (a zombie counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class LifecycleTest(CardTestCase):
    def test_sigterm_removes_the_control_socket(self):
        self.start_sim()
        self.assertTrue(os.path.exists(self.path("ctl")))
        self.sim.send_signal(signal.SIGTERM)
        self.assertEqual(self.sim.wait(3), 0)
        self.assertFalse(os.path.exists(self.path("ctl")))
        self.assertEqual(self.log_lines()[-1]["text"], "exit")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection((self.host, self.port), timeout=1)

    def test_parent_death_ends_the_simulator(self):
        # A parent that starts the simulator, prints its pid, waits until it
        # serves and dies without stopping it.
        ready = self.path("ready")
        code = ("import os, subprocess, time\n"
                "p = subprocess.Popen([%r, %r, '--ready-file', %r, '--max-seconds', '30'],"
                " stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
                "print(p.pid, flush=True)\n"
                "while not os.path.exists(%r): time.sleep(0.02)\n"
                % (PYTHON, SIM, ready, ready))
        parent = subprocess.run([sys.executable, "-c", code], capture_output=True, timeout=10)
        pid = int(parent.stdout.split()[0])
        self.wait_for(lambda: gone(pid), timeout=3, what="the orphaned simulator to end")

    def test_max_seconds_and_quit(self):
        p = subprocess.Popen([PYTHON, SIM, "--max-seconds", "0.3"], stdout=subprocess.DEVNULL)
        self.procs.append(p)
        started = time.monotonic()
        self.assertEqual(p.wait(3), 0)
        self.assertLess(time.monotonic() - started, 2.5)
        self.start_sim()
        self.control("quit")
        self.assertEqual(self.sim.wait(3), 0)

    def test_given_port_and_addresses(self):
        port = free_port()
        self.start_sim("--host", "127.0.0.2", "--port", str(port))
        self.assertEqual((self.host, self.port), ("127.0.0.2", port))
        with open(self.path("ready")) as f:
            self.assertEqual(f.read(), "127.0.0.2:%d\n" % port)
        self.assertEqual(self.ask("/api/about/index", [("action", "all")])["code"], 0)
        if socket.has_ipv6:
            try:
                with socket.socket(socket.AF_INET6) as s:
                    s.bind(("::1", 0))
            except OSError:
                return
            self.restart_sim("--host", "::1")
            with open(self.path("ready")) as f:
                self.assertTrue(f.read().startswith("[::1]:"))
            self.assertEqual(self.ask("/api/about/index", [("action", "all")])["code"], 0)

    def test_only_loopback_addresses(self):
        for host, message in (("0.0.0.0", "no loopback address"),
                              ("192.168.1.1", "no loopback address"),
                              ("card.example", "no IP address")):
            with self.subTest(host=host):
                p = subprocess.run([PYTHON, SIM, "--host", host, "--no-parent-watch"],
                                   capture_output=True, text=True, timeout=10)
                self.assertEqual(p.returncode, 1)
                self.assertIn(message, p.stderr)

    def test_port_in_use(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            s.listen(1)
            p = subprocess.run([PYTHON, SIM, "--port", str(s.getsockname()[1]),
                                "--no-parent-watch"], capture_output=True, text=True,
                               timeout=10)
        self.assertEqual(p.returncode, 1)
        self.assertIn("cannot listen", p.stderr)

    def test_readme_shows_the_values_served(self):
        out = subprocess.run([PYTHON, SIM, "--print-map"], capture_output=True, text=True,
                             check=True, timeout=10).stdout
        with open(os.path.join(ROOT, "tools", "cardsim", "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = re.search(r"\n## Values served\n\n.*?\n(### Models.*?)(?=\n## |\Z)", readme,
                            re.S)
        self.assertIsNotNone(section, "README has no section 'Values served'")
        self.assertEqual(section.group(1).strip(), out.strip())


if __name__ == "__main__":
    unittest.main()
