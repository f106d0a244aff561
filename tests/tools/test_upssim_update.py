"""The simulator's firmware update mode: the update command hands the line
to lrzsz's rb, a YMODEM transfer (sent by a small sender of the test's own)
stores the image, and the status registers answer afterwards."""

import binascii
import os
import socket
import time
import unittest

from simsupport import SimTestCase, ascii_body, ascii_frame

SOH, STX, EOT, ACK, CAN = 1, 2, 4, 6, 0x18
SETTLE_S = 0.02   # rb drops its input right after each answer


def block(number, payload):
    crc = binascii.crc_hqx(payload, 0)
    start = SOH if len(payload) == 128 else STX
    return bytes((start, number & 0xFF, 255 - (number & 0xFF))) + payload + bytes((crc >> 8, crc & 0xFF))


class Sender:
    """The sending side of YMODEM on the test's line, stop-and-wait."""

    def __init__(self, line):
        self.line = line
        self.buffer = b""

    def answer(self, timeout=3.0):
        """The next byte from the receiver (b"" when none came)."""
        if not self.buffer:
            self.buffer = self.line.read_frame(timeout=timeout, gap=0.0)
        byte, self.buffer = self.buffer[:1], self.buffer[1:]
        time.sleep(SETTLE_S)
        return byte

    def handshake(self, name, data):
        assert self.answer(timeout=4.0) == b"C"
        self.line.send(block(0, (name.encode() + b"\0" + str(len(data)).encode() + b"\0").ljust(128, b"\0")))
        assert self.answer() == bytes((ACK,))
        assert self.answer() == b"C"

    def blocks(self, data, count=None):
        """Sends the data blocks (all, or the first `count`); the answers."""
        parts = [data[i:i + 1024] for i in range(0, len(data), 1024)]
        answers = []
        for n, part in enumerate(parts[:count], 1):
            self.line.send(block(n, part.ljust(1024 if len(part) >= 128 else 128, b"\x1a")))
            answers.append(self.answer(timeout=1.5))
        return answers

    def end(self):
        self.line.send(bytes((EOT,)))
        return self.answer()


class UpdateModeTest(SimTestCase):
    def setUp(self):
        super().setUp()
        self.store = self.path("store")
        self.start_sim("--frozen", "--slave", "addr=1,framing=ascii,update=6", "--update-dir", self.store)
        self.ln = self.line()

    def ask(self, body_hex, timeout=0.5):
        reply = self.ln.ask(ascii_frame(body_hex), timeout=timeout)
        return ascii_body(reply) if reply else None

    def events(self):
        return [" ".join(w[2:]) for w in self.log_lines() if w[1] == "EV"]

    def test_transfer_then_status_registers(self):
        data = os.urandom(2 * 1024 + 300)
        self.assertEqual(self.ask("016801650001020020"), bytes.fromhex("016801650001020020"))
        sender = Sender(self.ln)
        sender.handshake("fw_inv.bin", data)
        self.assertEqual(sender.blocks(data), [bytes((ACK,))] * 3)
        self.assertEqual(sender.end(), bytes((ACK,)))
        self.wait_for(lambda: "update end eot acknowledged" in self.events(), what="end of transfer")
        with open(os.path.join(self.store, "fw_inv.bin"), "rb") as f:
            self.assertEqual(f.read(), data)
        # More EOT after the transfer (an inverter image) are passed over.
        self.ln.send(bytes((EOT,)) * 10)
        self.assertEqual(self.ask("0103086D0001"), bytes.fromhex("0103020006"))
        self.assertEqual(self.ask("010308720001"), bytes.fromhex("0103020000"))
        self.assertEqual(self.ask("016808740001020050"), bytes.fromhex("016808740001020050"))
        self.assertEqual(self.ask("016808750001020060"), bytes.fromhex("016808750001020060"))
        state = self.control("slave 1 update")
        self.assertIn("transfers=1", state)
        self.assertIn("written=2164:80/2165:96", state)
        events = self.events()
        self.assertIn("update header size=128", events)
        self.assertIn("update block n=3 size=1024", events)
        self.assertIn("update eot", events)

    def test_settings_mute_and_kill(self):
        self.control("slave 1 update status=16 rec=7 mute=2165 kill=1")
        self.assertEqual(self.ask("0103086D0001"), bytes.fromhex("0103020010"))
        self.assertEqual(self.ask("010308720001"), bytes.fromhex("0103020007"))
        self.assertIsNone(self.ask("016808750001020060", timeout=0.3))
        self.assertIn("update mute slave=1 fc=104", self.events())

        data = os.urandom(3000)
        self.ask("016801650001020010")
        sender = Sender(self.ln)
        sender.handshake("killed.bin", data)
        # rb goes when the second data block begins: no answer to it.
        self.assertEqual(sender.blocks(data, count=2), [bytes((ACK,)), b""])
        self.assertTrue(any(e.startswith("update end rb killed before data block 2") for e in self.events()))
        # The rest of the cut block is dropped; Modbus is answered again.
        self.assertEqual(self.ask("0103086D0001"), bytes.fromhex("0103020010"))

    def test_modbus_takes_the_line_back(self):
        self.ask("016801650001020011")
        self.wait_for(lambda: any(e.startswith("update transfer to rb") for e in self.events()), what="rb")
        # No transfer: the next Modbus request ends it at once.
        self.assertEqual(self.ask("0103086D0001", timeout=1.5), bytes.fromhex("0103020006"))
        self.assertIn("update end program left the transfer", self.events())
        # The sender cancels: rb leaves.
        self.ask("016801650001020011")
        sender = Sender(self.ln)
        self.assertEqual(sender.answer(timeout=4.0), b"C")
        self.ln.send(bytes((CAN,)) * 5)
        self.wait_for(lambda: any(e.startswith("update end rb exited") for e in self.events()), what="rb exit")
        self.assertIn("update can count=5", self.events())

    def test_off_and_bad_options(self):
        self.control("slave 1 update off")
        # Without the update mode 2157 is outside the map and 357 is a setting.
        self.assertEqual(self.ask("0103086D0001"), bytes.fromhex("018302"))
        self.assertEqual(self.ask("016801650001020010"), bytes.fromhex("016801650001020010"))
        time.sleep(0.3)
        self.assertFalse(any(e.startswith("update transfer") for e in self.events()))
        for bad in ("slave 1 update mute=100", "slave 1 update colour=red", "slave 1 update status"):
            with self.subTest(bad):
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                    s.settimeout(5)
                    s.connect(self.path("ctl"))
                    s.sendall(bad.encode() + b"\n")
                    self.assertTrue(s.recv(4096).startswith(b"error"))


if __name__ == "__main__":
    unittest.main()
