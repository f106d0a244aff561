"""The simulator stops by itself: on SIGTERM, when its parent dies, after
--max-seconds and on the control command "quit"."""

import os
import signal
import subprocess
import sys
import time
import unittest

from simsupport import PYTHON, SIM, SimTestCase, rtu, rtu_ok


def gone(pid):
    """True when the process has ended (a zombie counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except FileNotFoundError:
        return True


class LifecycleTest(SimTestCase):
    def test_sigterm_removes_link_and_socket(self):
        self.start_sim()
        self.assertTrue(os.path.islink(self.path("ups")))
        self.sim.send_signal(signal.SIGTERM)
        self.assertEqual(self.sim.wait(2), 0)
        self.assertFalse(os.path.lexists(self.path("ups")))
        self.assertFalse(os.path.exists(self.path("ctl")))
        self.assertEqual(self.log_lines()[-1][1:], ["EV", "exit"])

    def test_parent_death_ends_the_simulator(self):
        # A parent that starts the simulator, prints its pid, waits until it
        # serves and dies without stopping it.
        code = ("import os, subprocess, time\n"
                "p = subprocess.Popen([%r, %r, '--pty-link', %r, '--max-seconds', '30'],"
                " stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
                "print(p.pid, flush=True)\n"
                "while not os.path.lexists(%r): time.sleep(0.02)\n"
                % (PYTHON, SIM, self.path("ups"), self.path("ups")))
        parent = subprocess.run([sys.executable, "-c", code], capture_output=True, timeout=10)
        pid = int(parent.stdout.split()[0])
        self.wait_for(lambda: gone(pid), timeout=3, what="the orphaned simulator to end")

    def test_max_seconds_and_quit(self):
        p = subprocess.Popen([PYTHON, SIM, "--pty-link", self.path("a"), "--max-seconds", "0.3"],
                             stdout=subprocess.DEVNULL)
        self.procs.append(p)
        started = time.monotonic()
        self.assertEqual(p.wait(3), 0)
        self.assertLess(time.monotonic() - started, 2.5)
        self.start_sim()
        self.control("quit")
        self.assertEqual(self.sim.wait(2), 0)

    def test_serves_a_given_device(self):
        ours, theirs = self.socat_pair()
        served = self.start_sim("--slave", "addr=7,model=ZNX/ZEX(10-600kVA)", device=theirs)
        self.assertEqual(served, theirs)
        reply = self.line(ours).ask(rtu("0703004E0001"))
        self.assertTrue(rtu_ok(reply))
        self.assertEqual(reply[3:5], b"\x00\x01")          # model code 1


if __name__ == "__main__":
    unittest.main()
