"""The simulator's firmware update mode: the update command hands the line
to lrzsz's rb, a YMODEM transfer (sent by a small sender of the test's own)
stores the image, and the status registers answer afterwards."""

import binascii
import os
import socket
import time
import unittest

from simsupport import REPLY_S, SILENCE_S, SimTestCase, ascii_body, ascii_frame

SOH, STX, EOT, ACK, CAN = 1, 2, 4, 6, 0x18


def block(number, payload):
    crc = binascii.crc_hqx(payload, 0)
    start = SOH if len(payload) == 128 else STX
    return bytes((start, number & 0xFF, 255 - (number & 0xFF))) + payload + bytes((crc >> 8, crc & 0xFF))


class Sender:
    """The sending side of YMODEM on the test's line, stop-and-wait, to the
    rb of process id `rb`."""

    def __init__(self, line, rb, eager=False):
        self.line = line
        self.rb = rb
        self.eager = eager    # sends right after each answer, as a device's sender may
        self.buffer = b""

    def answer(self, timeout=REPLY_S):
        """The next byte from the receiver (b"" when none came)."""
        if not self.buffer:
            self.buffer = self.line.read_frame(timeout=timeout, gap=0.0)
        byte, self.buffer = self.buffer[:1], self.buffer[1:]
        self.settle()
        return byte

    def settle(self):
        """rb drops its input right after each answer, then sleeps in its
        next read: waits for that sleep (or rb's end)."""
        if self.eager:
            return
        deadline = time.monotonic() + REPLY_S
        while time.monotonic() < deadline:
            try:
                with open("/proc/%d/stat" % self.rb) as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:    # gone (a stat file read as rb ends fails too)
                return
            if state in ("S", "Z", "X"):
                return
            time.sleep(0.002)

    def handshake(self, name, data):
        assert self.answer() == b"C"
        self.line.send(block(0, (name.encode() + b"\0" + str(len(data)).encode() + b"\0").ljust(128, b"\0")))
        assert self.answer() == bytes((ACK,))
        assert self.answer() == b"C"

    def send_block(self, data, n):
        """Sends data block `n` (from 1) of the data."""
        part = data[(n - 1) * 1024:n * 1024]
        self.line.send(block(n, part.ljust(1024 if len(part) >= 128 else 128, b"\x1a")))

    def blocks(self, data, count=None):
        """Sends the data blocks (all, or the first `count`); the answers."""
        answers = []
        for n in range(1, (count or (len(data) + 1023) // 1024) + 1):
            self.send_block(data, n)
            answers.append(self.answer())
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

    def ask(self, body_hex):
        reply = self.ln.ask(ascii_frame(body_hex))
        return ascii_body(reply) if reply else None

    def start_transfer(self, body_hex, eager=False):
        """Writes the update command `body_hex` (echoed); the sender to the
        rb that takes the line then."""
        since = len(self.log_texts())
        self.assertEqual(self.ask(body_hex), bytes.fromhex(body_hex))
        words = self.wait_for_log("update transfer to rb pid=", since=since)
        return Sender(self.ln, int(next(w for w in words if w.startswith("pid="))[4:]), eager)

    def test_sender_that_answers_at_once_loses_nothing(self):
        # rb drops its input after each answer; the simulated device holds
        # what follows an answer until rb reads again, as a boot loader
        # loses nothing it is sent.
        data = os.urandom(40 * 1024 + 77)
        sender = self.start_transfer("016801650001020020", eager=True)
        sender.handshake("eager.bin", data)
        self.assertEqual(sender.blocks(data), [bytes((ACK,))] * 41)
        self.assertEqual(sender.end(), bytes((ACK,)))
        self.wait_for(lambda: "update end eot acknowledged" in self.events(), what="end of transfer")
        with open(os.path.join(self.store, "eager.bin"), "rb") as f:
            self.assertEqual(f.read(), data)

    def events(self):
        return [" ".join(w[2:]) for w in self.log_lines() if w[1] == "EV"]

    def test_transfer_then_status_registers(self):
        data = os.urandom(2 * 1024 + 300)
        sender = self.start_transfer("016801650001020020")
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
        self.assertEqual(self.ask_unanswered(self.ln, ascii_frame("016808750001020060"),
                                             "update mute slave=1 fc=104"), b"")

        data = os.urandom(3000)
        sender = self.start_transfer("016801650001020010")
        sender.handshake("killed.bin", data)
        # rb goes when the second data block begins: no answer to it.
        self.assertEqual(sender.blocks(data, count=1), [bytes((ACK,))])
        since = len(self.log_texts())
        sender.send_block(data, 2)
        self.wait_for_log("update end rb killed before data block 2", since=since)
        self.assertEqual(sender.answer(timeout=SILENCE_S), b"")
        # The rest of the cut block is dropped; Modbus is answered again.
        self.assertEqual(self.ask("0103086D0001"), bytes.fromhex("0103020010"))

    def test_modbus_takes_the_line_back(self):
        self.start_transfer("016801650001020011")
        # No transfer: the next Modbus request ends it at once.
        self.assertEqual(self.ask("0103086D0001"), bytes.fromhex("0103020006"))
        self.assertIn("update end program left the transfer", self.events())
        # The sender cancels: rb leaves.
        sender = self.start_transfer("016801650001020011")
        self.assertEqual(sender.answer(), b"C")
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
