"""The card simulator stops by itself (SIGTERM, parent death, --max-seconds,
"quit"), serves only loopback addresses, and its README shows the values it
serves."""

import os
import re
import signal
import socket
import subprocess
import unittest

from cardsimsupport import PYTHON, ROOT, SIM, CardTestCase
from simtest import EVENT_S, gone, orphan


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class LifecycleTest(CardTestCase):
    def test_sigterm_removes_the_control_socket(self):
        self.start_sim()
        self.assertTrue(os.path.exists(self.path("ctl")))
        self.sim.send_signal(signal.SIGTERM)
        self.assertEqual(self.sim.wait(EVENT_S), 0)
        self.assertFalse(os.path.exists(self.path("ctl")))
        self.assertEqual(self.log_lines()[-1]["text"], "exit")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection((self.host, self.port), timeout=1)

    def test_parent_death_ends_the_simulator(self):
        pid = orphan([PYTHON, SIM, "--ready-file", self.path("ready"), "--max-seconds", "30"],
                     self.path("ready"))
        self.wait_for(lambda: gone(pid), what="the orphaned simulator to end")

    def test_max_seconds_and_quit(self):
        self.check_max_seconds([PYTHON, SIM])
        self.start_sim()
        self.control("quit")
        self.assertEqual(self.sim.wait(EVENT_S), 0)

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
                                   capture_output=True, text=True, timeout=EVENT_S)
                self.assertEqual(p.returncode, 1)
                self.assertIn(message, p.stderr)

    def test_port_in_use(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            s.listen(1)
            p = subprocess.run([PYTHON, SIM, "--port", str(s.getsockname()[1]),
                                "--no-parent-watch"], capture_output=True, text=True,
                               timeout=EVENT_S)
        self.assertEqual(p.returncode, 1)
        self.assertIn("cannot listen", p.stderr)

    def test_readme_shows_the_values_served(self):
        out = subprocess.run([PYTHON, SIM, "--print-map"], capture_output=True, text=True,
                             check=True, timeout=EVENT_S).stdout
        with open(os.path.join(ROOT, "tools", "cardsim", "README.md"), encoding="utf-8") as f:
            readme = f.read()
        section = re.search(r"\n## Values served\n\n.*?\n(### Models.*?)(?=\n## |\Z)", readme,
                            re.S)
        self.assertIsNotNone(section, "README has no section 'Values served'")
        self.assertEqual(section.group(1).strip(), out.strip())


if __name__ == "__main__":
    unittest.main()
