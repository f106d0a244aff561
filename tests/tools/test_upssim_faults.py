"""Fault modes of the simulator, switched at start and through the control
channel, and the request log with its time stamps."""

import os
import subprocess
import termios
import time
import unittest

from simsupport import PYTHON, SILENCE_S, SIM, SimTestCase, ascii_body, ascii_frame, rtu, rtu_ok
from simtest import EVENT_S

READ_RTU = "010300010002"      # slave 1 (RTU): registers 1-2
READ_ASCII = "0203004F0002"    # slave 2 (ASCII): registers 79-80, reply LRC has a letter


class FaultTest(SimTestCase):
    def setUp(self):
        super().setUp()
        self.start_sim("--frozen",
                       "--slave", "addr=1,model=KV31(10-20kVA)",
                       "--slave", "addr=2,model=KV11(1-3kVA),framing=ascii")
        self.ln = self.line()
        self.good_rtu = self.ln.ask(rtu(READ_RTU))
        self.good_ascii = self.ln.ask(ascii_frame(READ_ASCII))
        self.assertTrue(rtu_ok(self.good_rtu))
        self.assertIsNotNone(ascii_body(self.good_ascii))

    def test_reply_faults(self):
        good_rtu, good_ascii = self.good_rtu, self.good_ascii
        cases = [
            # name, slave, fault, request, check of the reply (None: no reply)
            ("silent", 1, "silent", rtu(READ_RTU), None),
            ("wrong address", 1, "wrongaddr", rtu(READ_RTU),
             lambda r: r[0] == 2 and rtu_ok(r) and r[1:-2] == good_rtu[1:-2]),
            ("given wrong address", 1, "wrongaddr:9", rtu(READ_RTU), lambda r: r[0] == 9),
            ("bad CRC", 1, "badcrc", rtu(READ_RTU),
             lambda r: not rtu_ok(r) and r[:-2] == good_rtu[:-2]),
            ("bad LRC", 2, "badlrc", ascii_frame(READ_ASCII),
             lambda r: ascii_body(r) is None and r[:-4] == good_ascii[:-4]),
            ("truncated", 1, "truncated", rtu(READ_RTU),
             lambda r: rtu_ok(r) and r[2] == 4 and len(r) == len(good_rtu) - 1),
            ("truncated ASCII", 2, "truncated", ascii_frame(READ_ASCII),
             lambda r: ascii_body(r) is not None and ascii_body(r)[2] == 4
             and len(ascii_body(r)) == 6),
            ("cut", 1, "cut", rtu(READ_RTU),
             lambda r: r == good_rtu[:len(good_rtu) // 2]),
            ("exception", 1, "exception", rtu(READ_RTU), lambda r: r == rtu("018304")),
            ("given exception", 1, "exception:2", rtu(READ_RTU), lambda r: r == rtu("018302")),
            ("lower case", 2, "lowercase", ascii_frame(READ_ASCII),
             lambda r: r != good_ascii and r == good_ascii.lower()
             and ascii_body(r) is not None),
            ("only for code 4", 1, "silent@4", rtu(READ_RTU), lambda r: r == good_rtu),
            ("only for register 79", 1, "exception@3#79", rtu(READ_RTU), lambda r: r == good_rtu),
            ("for register 1", 1, "exception@3#79/1", rtu(READ_RTU), lambda r: r == rtu("018304")),
            ("register, any code", 1, "exception#1", rtu(READ_RTU), lambda r: r == rtu("018304")),
        ]
        for name, slave, fault, request, check in cases:
            with self.subTest(name):
                self.control("slave %d fault %s" % (slave, fault))
                if check is None:
                    self.assertEqual(self.ask_unanswered(
                        self.ln, request, "fault %s slave=%d" % (fault, slave)), b"")
                else:
                    reply = self.ln.ask(request)
                    self.assertTrue(check(reply), reply)
        self.control("fault none")
        self.assertEqual(self.ln.ask(rtu(READ_RTU)), good_rtu)

    def test_refused_write_changes_nothing(self):
        read_390 = rtu("010301860001")
        before = self.ln.ask(read_390)
        self.assertTrue(rtu_ok(before))
        self.control("slave 1 fault exception@16*1")
        self.assertEqual(self.ln.ask(rtu("01100186000102B2D1")), rtu("019004"))
        self.assertEqual(self.ln.ask(read_390), before)
        self.assertEqual(self.ln.ask(rtu("01100186000102B2D1")), rtu("011001860001"))
        self.assertEqual(self.ln.ask(read_390), rtu("010302B2D1"))

    def test_counted_fault_is_used_up(self):
        self.control("slave 1 fault silent@3*2")
        silent = ("fault silent slave=1 fc=3",)
        self.assertEqual(self.ask_unanswered(self.ln, rtu(READ_RTU), *silent), b"")
        self.assertEqual(self.ln.ask(rtu("010400510001")), rtu("0104020001"))
        self.assertEqual(self.ask_unanswered(self.ln, rtu(READ_RTU), *silent), b"")
        self.assertEqual(self.ln.ask(rtu(READ_RTU)), self.good_rtu)
        self.assertIn("faults=none", self.control("status"))

    def test_stray_bytes_follow_the_reply(self):
        self.control("slave 1 fault stray")
        self.ln.send(rtu(READ_RTU))
        # A reader held up on a busy machine finds both in one read: the
        # reply is read by its length, the time between them is the log's.
        self.assertEqual(self.ln.read_frame(size=len(self.good_rtu)), self.good_rtu)
        self.assertEqual(self.ln.read_frame(), bytes.fromhex("55AA00FF"))
        reply = self.wait_for_log("TX RTU", "fault=stray")
        stray = self.wait_for_log("TX RAW 55AA00FF stray")
        self.assertGreaterEqual(float(stray[0]) - float(reply[0]), 0.29)
        self.control("stray 0A0B")
        self.assertEqual(self.ln.read_frame(), b"\x0a\x0b")

    def test_late_reply_and_log_time_stamps(self):
        self.control("slave 2 fault late")
        self.ln.send(ascii_frame(READ_ASCII))
        # the reply is held back from the request's arrival, which is after
        # the send: nothing can come before
        self.assertEqual(self.ln.read_frame(timeout=1.4, until_lf=True), b"")
        self.assertEqual(self.ln.read_frame(until_lf=True), self.good_ascii)
        self.wait_for_log("TX ASCII", "fault=late")     # written after the reply
        lines = self.log_lines()
        rx = [l for l in lines if l[1] == "RX" and l[3] == ascii_frame(READ_ASCII)[:-2].decode()]
        tx = [l for l in lines if l[1] == "TX" and "fault=late" in l]
        self.assertEqual(len(tx), 1)
        self.assertGreaterEqual(float(tx[0][0]) - float(rx[-1][0]), 1.5)
        self.assertIn("slave=2", rx[-1])
        self.assertIn("fc=3", rx[-1])
        self.assertIn("count=2", rx[-1])

    def test_hang_up_and_reopen(self):
        old = os.readlink(self.path("ups"))
        self.control("slave 1 fault hangup")
        self.ln.send(rtu(READ_RTU))
        with self.assertRaises((EOFError, OSError)):
            self.ln.read_frame()
        self.assertIn("open=0", self.control("status"))
        path = self.control("reopen")
        self.assertEqual(os.readlink(self.path("ups")), path)
        self.assertNotEqual(path, old)
        with open(self.path("ready")) as f:
            self.assertEqual(f.read().strip(), path)
        ln = self.line(path)
        self.assertEqual(ln.ask(rtu(READ_RTU)), self.good_rtu)   # the hang-up was used up
        self.control("hangup 100")                 # serves again after 100 ms
        with self.assertRaises((EOFError, OSError)):
            ln.read_frame()
        self.wait_for(lambda: os.readlink(self.path("ups")) != path, what="a new line")
        self.assertEqual(self.line().ask(rtu(READ_RTU)), self.good_rtu)
        events = [l[2] for l in self.log_lines() if l[1] == "EV"]
        self.assertEqual(events.count("hangup"), 2)
        self.assertEqual(events.count("open"), 3)

    def test_bad_request_frames_get_no_reply(self):
        for frame, handled in ((rtu(READ_RTU)[:-1] + b"\0", ("RX RTU", "error=")),
                               (b":0103000100029\r\n", ("RX ASCII", "error=")),
                               (rtu("07" + READ_RTU[2:]), ("not served slave=7",))):
            with self.subTest(frame=frame):
                self.assertEqual(self.ask_unanswered(self.ln, frame, *handled), b"")

    def test_control_errors(self):
        for text in ("fault nonsense", "slave 9 get 1", "slave 1 fault late:x", "frobnicate",
                     "slave 1 fault exception#x", "slave 1 fault exception#1@3",
                     "slave 1 set 9999 1"):
            with self.subTest(text):
                with self.assertRaises(AssertionError):
                    self.control(text)
        self.control("slave 1 fault exception@3#79/1*2")
        self.assertIn("faults=exception@3#1/79*2", self.control("status"))
        self.control("fault none")
        self.assertEqual(self.control("slave 1 get 78 2"), "0 2")
        self.control("slave 1 set 88 1")
        self.assertEqual(self.control("slave 1 get 88"), "1")
        self.control("slave 1 unset 88")
        self.assertEqual(self.control("slave 1 get 88"), "0")


class StartOptionTest(SimTestCase):
    def start(self, *args):
        self.start_sim("--frozen", "--slave", "addr=1,model=KV31(10-20kVA)", *args)
        self.ln = self.line()

    def test_fault_given_at_start(self):
        self.start("--fault", "exception:6@3")
        self.assertEqual(self.ln.ask(rtu(READ_RTU)), rtu("018306"))
        self.assertEqual(self.ln.ask(rtu("010400510001")), rtu("0104020001"))

    def test_slave_with_a_baud_rate_answers_only_at_that_rate(self):
        self.start("--slave", "addr=5,baud=19200")
        request = rtu("050300010001")
        self.assertEqual(self.ask_unanswered(self.ln, request, "baud mismatch slave=5"), b"")
        attrs = termios.tcgetattr(self.ln.fd)
        attrs[4] = attrs[5] = termios.B19200
        termios.tcsetattr(self.ln.fd, termios.TCSANOW, attrs)
        self.assertTrue(rtu_ok(self.ln.ask(request)))
        rx = [l for l in self.log_lines() if l[1] == "RX"]
        self.assertEqual(rx[-2][-1], "baud=9600")
        self.assertEqual(rx[-1][-1], "baud=19200")

    def test_wire_time_holds_each_reply(self):
        baud = 2400
        self.start("--wire-baud", str(baud), "--slave", "addr=2,framing=ascii")
        for request, ascii in ((rtu("010400510028"), False), (ascii_frame("020400510028"), True)):
            with self.subTest(ascii=ascii):
                start = time.monotonic()
                self.ln.send(request)
                reply = self.ln.read_frame(gap=0.05, until_lf=ascii)
                elapsed = time.monotonic() - start
                self.assertTrue(ascii_body(reply) if ascii else rtu_ok(reply))
                # 11 bits a character, 3.5 characters of silence on each side
                # of each of the two frames.
                wire = (len(request) + len(reply) + 4 * 3.5) * 11 / baud
                self.assertGreaterEqual(elapsed, wire - 0.005)
                # not held twice (a busy machine adds its delays, far less)
                self.assertLess(elapsed, 2 * wire)

    def test_half_duplex_line_garbles_a_request_and_the_reply_it_meets(self):
        self.start("--half-duplex", "--reply-delay-ms", "1000", "--slave", "addr=2")
        first, second = rtu("010400510028"), rtu("020400510028")
        self.ln.send(first)
        time.sleep(0.05)  # one request, then the next before the reply
        self.ln.send(second)
        reply = self.ln.read_frame()
        self.assertEqual(reply[:3], bytes((1, 4, 80)))
        self.assertFalse(rtu_ok(reply))
        self.assertEqual(self.ln.read_frame(timeout=SILENCE_S), b"")  # slave 2 heard nothing
        texts = self.log_texts()
        self.assertTrue(any("EV collision slave=2 fc=4" in t for t in texts), texts)
        self.assertTrue(any(" TX " in t and t.endswith("fault=collision") for t in texts), texts)
        # Once the reply is out the line is free: a request waits for its reply.
        self.assertTrue(rtu_ok(self.ln.ask(second)))

    def test_bad_command_lines_stop_the_start(self):
        for args in (["--fault", "nonsense"], ["--slave", "addr=1,model=KV99"],
                     ["--slave", "addr=300"], ["--slave", "model=KV11(1-3kVA)"],
                     ["--slave", "addr=2,framing=tcp"]):
            with self.subTest(args):
                p = subprocess.run([PYTHON, SIM, "--max-seconds", "5"] + args,
                                   capture_output=True, timeout=EVENT_S)
                self.assertNotEqual(p.returncode, 0)
                self.assertIn(b"upssim:", p.stderr)


if __name__ == "__main__":
    unittest.main()
