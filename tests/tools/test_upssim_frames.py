"""The simulator's own framing against pymodbus's checksums and the
documented example frames, the record layouts against the rules the
program decodes them by, fault entries, and the README's register map."""

import os
import random
import subprocess
import sys
import time
import unittest

from pymodbus.utilities import computeCRC, computeLRC

from simsupport import PYTHON, ROOT, SIM

sys.path.insert(0, os.path.join(ROOT, "tools", "upssim"))
sys.path.insert(1, os.path.join(ROOT, "tools"))

import modbusframes as mf  # noqa: E402
import upsmap  # noqa: E402
import upsslave  # noqa: E402


class FramingTest(unittest.TestCase):
    def test_checksums_agree_with_pymodbus(self):
        for body in ("010300010050", "016D07D00049920003", "01680160000102 0022", "0183 02",
                     "FF" * 40, ""):
            data = bytes.fromhex(body.replace(" ", ""))
            with self.subTest(body):
                self.assertEqual(mf.crc16_modbus(data), int.from_bytes(
                    computeCRC(data).to_bytes(2, "big"), "little"))
                self.assertEqual(mf.lrc(data), computeLRC(data) & 0xFF)

    def test_documented_example_frames(self):
        cases = [
            ("010300010050", mf.RTU, "0103000100501436"),
            ("016D07D00049920003", mf.RTU, "016D07D0004992000352 31"),
            ("016801600001020022", mf.RTU, "01680160000102002239AB"),
            ("010300010050", mf.ASCII, b":010300010050AB\r\n".hex()),
            ("016900000064", mf.ASCII, b":01690000006432\r\n".hex()),
        ]
        for body, framing, frame in cases:
            with self.subTest(body=body, framing=framing):
                self.assertEqual(mf.encode(bytes.fromhex(body), framing),
                                 bytes.fromhex(frame.replace(" ", "")))

    def test_decoding(self):
        body = bytes.fromhex("0103040 00A0014".replace(" ", ""))
        self.assertEqual(mf.decode_rtu(mf.encode_rtu(body)), body)
        self.assertEqual(mf.decode_ascii(b":01030400 0A0014DA\r\n".replace(b" ", b"")), body)
        self.assertEqual(mf.decode_ascii(b":010304000a0014da\r\n"), body)
        for bad in (b":", b":0103\r\n", b"0103040 00A0014DA\r\n", b":0103040Z0A0014DA\r\n",
                    b":01030400 0A0014DB\r\n".replace(b" ", b"")):
            with self.subTest(bad):
                with self.assertRaises(mf.FrameError):
                    mf.decode_ascii(bad)
        with self.assertRaises(mf.FrameError):
            mf.decode_rtu(mf.encode_rtu(body)[:-1] + b"\0")

    def test_split_of_a_burst(self):
        a, b = mf.encode_rtu(bytes.fromhex("010300010050")), \
            mf.encode_rtu(bytes.fromhex("0110012D00020400010002"))
        self.assertEqual(mf.split_rtu(a + b), [a, b])
        self.assertEqual(mf.split_rtu(a + b"\x01"), [a, b"\x01"])


class RobustnessTest(unittest.TestCase):
    def test_any_request_gets_a_reply_or_an_exception_reply(self):
        rnd = random.Random(7)
        slaves = [upsslave.Slave(1, model=m, frozen=True) for m in upsmap.MODELS]
        for _ in range(5000):
            code = rnd.choice([3, 4, 6, 16, 66, 101, 102, 104, 105, 106, 108, 109,
                               rnd.randrange(256)])
            body = bytearray([1, code]) + bytes(rnd.randrange(256)
                                                for _ in range(rnd.choice([0, 1, 4, 7, 30])))
            if len(body) >= 6 and rnd.random() < 0.5:
                body[2:4] = rnd.randrange(3300).to_bytes(2, "big")
                body[4:6] = rnd.randrange(130).to_bytes(2, "big")
            reply = rnd.choice(slaves).handle(bytes(body), 0)
            self.assertEqual(reply[0], 1)
            self.assertIn(reply[1], (code, code | 0x80))

    def test_garbage_frames_fail_cleanly(self):
        rnd = random.Random(8)
        for _ in range(5000):
            data = bytes(rnd.randrange(256) for _ in range(rnd.randrange(12)))
            for frame, decode in ((data, mf.decode_rtu), (data, mf.decode_ascii),
                                  (b":" + data.hex().encode() + b"\r\n", mf.decode_ascii)):
                try:
                    self.assertGreaterEqual(len(decode(frame)), 2)
                except mf.FrameError:
                    pass


class RecordLayoutTest(unittest.TestCase):
    """Records decoded by the rules of the program's decoders."""

    def decode_history(self, profile, rec):
        if profile.history_layout == "A":
            event, action, unit = rec[0] * 2 + (rec[1] >> 7), (rec[1] >> 5) & 3, rec[1] & 31
        else:
            event, action, unit = rec[0] * 4 + (rec[1] >> 6), (rec[1] >> 4) & 3, rec[1] & 15
        return event, action, unit

    def test_history_records_carry_their_events_in_every_layout(self):
        now = time.mktime((2024, 6, 8, 12, 15, 30, 0, 0, -1))
        for profile in upsmap.MODELS.values():
            for index in range(1, len(upsmap.HISTORY_SEQUENCE) + 1):
                with self.subTest(model=profile.name, record=index):
                    rec = upsmap.history_record(profile, index, now)
                    event, action, unit = upsmap.HISTORY_SEQUENCE[index - 1]
                    self.assertEqual(self.decode_history(profile, rec),
                                     (event, action, min(unit, profile.units)))
                    if profile.calendar:
                        month = (rec[6] >> 4) * 10 + (rec[6] & 15)
                        self.assertTrue(1 <= month <= 12)
                    else:
                        v = (rec[6] << 24) | (rec[7] << 16) | (rec[4] << 8) | rec[5]
                        self.assertEqual(v % 3600, 5 * 60 + 7)

    def test_scode_and_fault_records(self):
        p = upsmap.MODELS["ZND(60-1200kVA)"]
        rec = upsmap.scode_record(p, 2, 3, time.time())
        self.assertEqual((len(rec), rec[0], rec[1]), (72, 3, 2))
        # Decimal digits but the C of A4 word 2 (bytes 56-63 are A4).
        digits = "".join("%02X" % b for b in rec[8:])
        self.assertEqual([i for i, d in enumerate(digits) if d not in "0123456789"], [(56 - 8 + 4) * 2 + 1])
        self.assertEqual(rec[60:62], bytes((0x0C, 0x00)))
        wave, ring = upsmap.fault_wave(12, 800)
        self.assertEqual((len(wave), ring), (9600, 400))
        mark = upsmap.fault_mark(ring, False, 0)
        self.assertEqual(int.from_bytes(mark[6:10], "big"), 86400 + 187)

    def test_model_codes_follow_the_program_table(self):
        table = {1: "ZNX/ZEX(10-600kVA)", 2: "ZN(10-200kVA)", 4: "KVX(10-40kVA)",
                 8: "KV11(1-3kVA)", 9: "KVX31/11(6-20kVA)", 10: "ZND31(5-20kVA)",
                 11: "ZND(60-1200kVA)", 12: "KVC11/KPC11(1-3kVA)", 13: "KVD(10-40kVA)",
                 14: "KPD(30-40kVA)"}
        for name, p in upsmap.MODELS.items():
            with self.subTest(name):
                self.assertEqual(table.get(p.code, name if p.code == 0 else None), name)


class FaultEntryTest(unittest.TestCase):
    def test_entries(self):
        f = upsslave.Fault("late:2000@102/105*3")
        self.assertEqual((f.name, f.arg, f.codes, f.count), ("late", "2000", {102, 105}, 3))
        self.assertEqual(str(f), "late:2000@102/105*3")
        self.assertEqual(upsslave.Fault("BadLRC").name, "badcrc")
        self.assertEqual(upsslave.parse_faults("none"), [])
        self.assertEqual([str(f) for f in upsslave.parse_faults("silent, stray:0A")],
                         ["silent", "stray:0A"])
        for bad in ("loud", "late:soon", "silent@x", "stray:XYZ", "badcrc:1"):
            with self.subTest(bad):
                with self.assertRaises(ValueError):
                    upsslave.Fault(bad)


class ReadmeTest(unittest.TestCase):
    def test_readme_holds_the_register_map(self):
        printed = subprocess.run([PYTHON, SIM, "--print-map"], capture_output=True,
                                 check=True).stdout.decode()
        with open(os.path.join(ROOT, "tools", "upssim", "README.md"), encoding="utf-8") as f:
            readme = f.read()
        self.assertIn(printed, readme, "README.md is out of date: paste the output of "
                      "tools/upssim/upssim.py --print-map into its section 'Register map'")


if __name__ == "__main__":
    unittest.main()
