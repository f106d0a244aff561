"""The simulator stops by itself: on SIGTERM, when its parent dies, after
--max-seconds and on the control command "quit"."""

import os
import signal
import unittest

from simsupport import PYTHON, SIM, SimTestCase, rtu, rtu_ok
from simtest import EVENT_S, gone, orphan


class LifecycleTest(SimTestCase):
    def test_sigterm_removes_link_and_socket(self):
        self.start_sim()
        self.assertTrue(os.path.islink(self.path("ups")))
        self.sim.send_signal(signal.SIGTERM)
        self.assertEqual(self.sim.wait(EVENT_S), 0)
        self.assertFalse(os.path.lexists(self.path("ups")))
        self.assertFalse(os.path.exists(self.path("ctl")))
        self.assertEqual(self.log_lines()[-1][1:], ["EV", "exit"])

    def test_parent_death_ends_the_simulator(self):
        pid = orphan([PYTHON, SIM, "--pty-link", self.path("ups"), "--max-seconds", "30"],
                     self.path("ups"))
        self.wait_for(lambda: gone(pid), what="the orphaned simulator to end")

    def test_max_seconds_and_quit(self):
        self.check_max_seconds([PYTHON, SIM, "--pty-link", self.path("a")])
        self.start_sim()
        self.control("quit")
        self.assertEqual(self.sim.wait(EVENT_S), 0)

    def test_serves_a_given_device(self):
        ours, theirs = self.socat_pair()
        served = self.start_sim("--slave", "addr=7,model=ZNX/ZEX(10-600kVA)", device=theirs)
        self.assertEqual(served, theirs)
        reply = self.line(ours).ask(rtu("0703004E0001"))
        self.assertTrue(rtu_ok(reply))
        self.assertEqual(reply[3:5], b"\x00\x01")          # model code 1


if __name__ == "__main__":
    unittest.main()
