"""The device's own function codes (66, 101, 102, 104, 105, 106, 108, 109)
and the standard ones as raw frames on the simulator's own pseudo-terminal."""

import time
import unittest

from simsupport import SimTestCase, ascii_body, ascii_frame, rtu, rtu_ok


def words(data):
    return [(data[i] << 8) | data[i + 1] for i in range(0, len(data) - 1, 2)]


class DeviceCodesTest(SimTestCase):
    def setUp(self):
        super().setUp()
        self.start_sim("--frozen",
                       "--slave", "addr=1,model=KV31(10-20kVA),history=3,scode=3",
                       "--slave", "addr=2,model=ZND(60-1200kVA),alarms=2,waves=12x800",
                       "--slave", "addr=3,model=KVC11/KPC11(1-3kVA),framing=ascii,"
                                  "password=1234,write16=echo")
        self.ln = self.line()

    def read(self, body_hex, framing="rtu"):
        """Sends a request; returns (address, code, data) of a good reply."""
        if framing == "rtu":
            reply = self.ln.ask(rtu(body_hex))
            self.assertTrue(rtu_ok(reply), reply.hex())
            body = reply[:-2]
        else:
            reply = self.ln.ask(ascii_frame(body_hex))
            body = ascii_body(reply)
            self.assertIsNotNone(body, reply)
        if body[1] & 0x80:
            return body[0], body[1], body[2:]
        if body[1] in (6, 16, 104):
            return body[0], body[1], body[2:]
        self.assertEqual(body[2], len(body) - 3, "byte count")
        return body[0], body[1], body[3:]

    def test_frames_match_the_documented_examples(self):
        self.assertEqual(rtu("010300010050"), bytes.fromhex("0103000100501436"))
        self.assertEqual(rtu("016D07D00049920003"), bytes.fromhex("016D07D0004992000352 31"))
        self.assertEqual(rtu("01680160000102 0022".replace(" ", "")),
                         bytes.fromhex("0168016000010200 2239AB".replace(" ", "")))
        self.assertEqual(ascii_frame("010300010050"), b":010300010050AB\r\n")

    def test_reads(self):
        cases = [
            # name, request body, framing, expected data length, check(words or bytes)
            ("live data", "010300010050", "rtu", 160,
             lambda d: words(d)[67:70] == [1, 2, 15] and words(d)[77] == 0
             and words(d)[78] == 2),
            ("main status", "010400510028", "rtu", 80, lambda d: words(d)[0] == 1),
            ("unit status", "010400790078", "rtu", 240,
             lambda d: words(d)[0] == 1 and words(d)[12] == 0),
            ("unit words", "02040BFF0078", "rtu", 240,      # module 1 has a fan fault
             lambda d: words(d)[:4] == [0x27, 8, 50, 0] and words(d)[4] == 0x17
             and words(d)[16] == 0),
            ("settings 301", "0165012D0023", "rtu", 70,
             lambda d: words(d)[10] == 16 and words(d)[22] == 20000),
            ("settings 361", "016501690 01E".replace(" ", ""), "rtu", 60, None),
            ("settings 421x60", "016501A5003C", "rtu", 120, None),
            ("settings 421x71", "026501A50047", "rtu", 142, None),
            ("settings 369", "03650171001 6".replace(" ", ""), "ascii", 44,
             lambda d: words(d)[21] == 0xEDCB),
            ("lock pair", "036501850002", "ascii", 4, lambda d: words(d) == [0, 0xEDCB]),
            ("setting flag", "0165012D0001", "rtu", 2, lambda d: words(d) == [0]),
            ("alarm list", "024200000051", "rtu", 162,
             lambda d: words(d)[:2] == [2, 33 << 7] and words(d)[5] == (8 << 7) | 1),
            ("no alarm list", "014200000051", "rtu", 162, lambda d: words(d)[0] == 0),
            ("history 1 layout B", "016600010005", "rtu", 10,
             lambda d: d[0] * 4 + (d[1] >> 6) == 11 and (d[1] >> 4) & 3 == 2
             and words(d)[4] == 3),
            ("history 2 layout A", "026600020005", "rtu", 10,
             lambda d: d[0] * 2 + (d[1] >> 7) == 1 and (d[1] >> 5) & 3 == 1
             and 1 <= (d[6] >> 4) * 10 + (d[6] & 15) <= 12),
            ("history beyond", "016600040005", "rtu", 10, lambda d: d == bytes(8) + b"\0\3"),
            ("scode 2", "016A00020024", "rtu", 72,
             lambda d: d[0] == 3 and d[1] == 1 and words(d[8:])[0] == 0x1100
             and words(d[8:])[1] == 0x0011),
            ("wave block 1", "026900010064", "ascii", 200, None),
            ("wave block 48", "0269125D0064", "ascii", 200, None),
            ("wave mark", "026912C10005", "ascii", 10,
             lambda d: words(d)[:2] == [400, 7]),
            ("debug 1001", "026C03E90064", "ascii", 200, None),
            ("debug 1301", "026C05150064", "ascii", 200, None),
            ("module 3 block 1", "026D07D00049920003", "rtu", 146,
             lambda d: words(d)[0] == 3 and 2100 <= words(d)[1] <= 2500),
            ("module 4 block 2", "026D0819005 0A00004".replace(" ", ""), "rtu", 160,
             lambda d: words(d)[-1] == 7),
        ]
        for name, body, framing, size, check in cases:
            with self.subTest(name):
                addr, code, data = self.read(body, framing)
                self.assertEqual(addr, int(body[:2], 16))
                self.assertEqual(code, int(body[2:4], 16))
                self.assertEqual(len(data), size)
                if check:
                    self.assertTrue(check(data), data.hex())

    def test_exceptions(self):
        cases = [
            ("wave block 49", "026912C10064", "ascii", 2),
            ("wave start off a block", "026900020064", "ascii", 2),
            ("debug beyond", "026C05790064", "ascii", 2),
            ("module not fitted", "026D07D00049920005", "rtu", 2),
            ("read outside the map", "010302580002", "rtu", 2),
            ("write a live register", "010600190001", "rtu", 2),
            ("history of 4 registers", "016600010004", "rtu", 3),
            ("code not served", "011100000001", "rtu", 1),
        ]
        for name, body, framing, code in cases:
            with self.subTest(name):
                _, fc, data = self.read(body, framing)
                self.assertEqual(fc, int(body[2:4], 16) | 0x80)
                self.assertEqual(data, bytes((code,)))

    def test_frozen_records_are_the_same_at_every_read(self):
        # Calendar time stamps (the ZND) count back from the start, not from now.
        import time
        history = self.read("026600020005")
        scode = self.read("026A00020024")
        time.sleep(1.1)
        self.assertEqual(self.read("026600020005"), history)
        self.assertEqual(self.read("026A00020024"), scode)

    def test_framing_of_fault_wave_and_debug_requests_is_ascii(self):
        for body, code in (("026900010064", 105), ("026C03E90064", 108)):
            self.assertEqual(self.ask_unanswered(
                self.ln, rtu(body), "framing mismatch slave=2 fc=%d got=RTU" % code), b"")

    def test_writes_are_kept_and_read_back(self):
        self.assertEqual(self.ln.ask(rtu("010601900003")), rtu("010601900003"))  # 400 echo
        reply = self.ln.ask(rtu("011001A5000306000100020003"))
        self.assertEqual(reply, rtu("011001A50003"))
        self.assertEqual(words(self.read("016501A50003")[2]), [1, 2, 3])
        # a slave set to echo the whole write request
        req = "031001A5000204000A000B"
        self.assertEqual(ascii_body(self.ln.ask(ascii_frame(req))), bytes.fromhex(req))

    def test_commands(self):
        cmd = rtu("02680160000102 0022".replace(" ", ""))      # clear the fault waves
        self.assertEqual(self.ln.ask(cmd), cmd)
        self.assertEqual(self.read("026912C10005", "ascii")[2], bytes(10))
        self.assertEqual(self.read("026900010064", "ascii")[2], bytes(200))
        off = rtu("0268015E0001020000")                         # inverter off
        self.assertEqual(self.ln.ask(off), off)
        status = words(self.read("020400510028")[2])
        self.assertEqual(status[0], 2)
        self.assertEqual(status[117 - 81] & 0x8000, 0)
        module_off = rtu("026801610001020302")                   # module 3 off
        self.assertEqual(self.ln.ask(module_off), module_off)
        state = words(self.read("02040BFF0078")[2])
        self.assertTrue(state[8] & 0x0100)
        self.read("02680162000102 0001".replace(" ", ""))        # clear alarms
        self.assertEqual(words(self.read("024200000051")[2])[0], 0)

    def test_calibration_sets_the_measured_value(self):
        self.read("010600F508FC")                               # 245: input voltage B
        self.assertEqual(words(self.read("0103000E0001")[2]), [0x08FC])
        self.read("010601600044")                               # 352 = 68: defaults
        self.assertEqual(words(self.read("0103000E0001")[2]), [2300])


class ColonSlaveTest(SimTestCase):
    """Slave 58 (0x3A, the byte ':') on an RTU line beside an ASCII slave."""

    def setUp(self):
        super().setUp()
        self.start_sim("--frozen",
                       "--slave", "addr=58,model=KV31(10-20kVA)",
                       "--slave", "addr=3,model=KVC11/KPC11(1-3kVA),framing=ascii")
        self.ln = self.line()

    def test_rtu_requests_to_slave_58_are_answered(self):
        cases = [
            ("live data", "3A0300010050", 160),
            ("a start register of 10, the byte LF", "3A03000A0001", 2),
            ("a code that reads as a hexadecimal digit", "3A4200000051", 162),
            ("settings 301", "3A65012D0023", 70),
        ]
        for name, body, size in cases:
            with self.subTest(name):
                reply = self.ln.ask(rtu(body))
                self.assertTrue(rtu_ok(reply), reply.hex())
                self.assertEqual(reply[:3], bytes((0x3A, int(body[2:4], 16), size)))
        self.assertEqual(self.ln.ask(rtu("3A0601600001")), rtu("3A0601600001"))

    def test_ascii_frames_still_wait_for_their_end(self):
        frame = ascii_frame("030300010050")
        self.ln.send(frame[:7])
        time.sleep(0.3)
        reply = self.ln.ask(frame[7:])
        body = ascii_body(reply)
        self.assertIsNotNone(body, reply)
        self.assertEqual(body[:3], bytes((3, 3, 160)))


if __name__ == "__main__":
    unittest.main()
