"""The simulator against pymodbus as an independent Modbus client, for the
standard function codes 3, 4, 6 and 16, in RTU and in ASCII, over a socat
pseudo-terminal pair."""

import unittest

from pymodbus.client import ModbusSerialClient
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer

from simsupport import SimTestCase


class PymodbusTest(SimTestCase):
    def setUp(self):
        super().setUp()
        ours, theirs = self.socat_pair()
        self.start_sim("--slave", "addr=1,model=KV11(1-3kVA),framing=rtu",
                       "--slave", "addr=2,model=ZND(60-1200kVA),framing=ascii",
                       device=theirs)
        self.port = ours

    def client(self, framer):
        c = ModbusSerialClient(port=self.port, framer=framer, baudrate=9600, timeout=1,
                               retries=0)
        self.assertTrue(c.connect())
        self.addCleanup(c.close)
        return c

    def check_slave(self, c, slave, code, run_mode):
        live = c.read_holding_registers(1, 80, slave=slave)
        self.assertFalse(live.isError(), live)
        regs = live.registers
        self.assertEqual(len(regs), 80)
        self.assertEqual(regs[67:70], [1, 2, 15])          # version 1.2.15
        self.assertEqual(regs[77], code)                   # model code, word 77
        self.assertEqual(regs[78], run_mode)
        self.assertTrue(2150 <= regs[24] <= 2350, regs[24])  # output voltage, 0.1 V
        self.assertTrue(495 <= regs[30] <= 505, regs[30])    # output frequency, 0.1 Hz

        status = c.read_input_registers(81, 40, slave=slave)
        self.assertFalse(status.isError(), status)
        self.assertEqual(status.registers[0], 1)           # supply from the inverter

        w = c.write_register(373, 9, slave=slave)
        self.assertFalse(w.isError(), w)
        w = c.write_registers(421, [11, 12, 13], slave=slave)
        self.assertFalse(w.isError(), w)
        back = c.read_holding_registers(373, 1, slave=slave)
        self.assertEqual(back.registers, [9])
        back = c.read_input_registers(421, 3, slave=slave)
        self.assertEqual(back.registers, [11, 12, 13])

        for reply in (c.read_input_registers(600, 2, slave=slave),
                      c.write_register(25, 1, slave=slave),
                      c.write_registers(239, [1, 2], slave=slave)):
            self.assertTrue(reply.isError())
            self.assertEqual(reply.exception_code, 2)

    def test_rtu_slave(self):
        self.check_slave(self.client(ModbusRtuFramer), 1, code=8, run_mode=3)

    def test_ascii_slave(self):
        c = self.client(ModbusAsciiFramer)
        self.check_slave(c, 2, code=11, run_mode=1)
        words = c.read_input_registers(3071, 120, slave=2).registers
        self.assertEqual([words[4 * m] for m in range(5)], [0x17, 0x17, 0x17, 0x17, 0])

    def test_slave_of_other_framing_does_not_answer(self):
        c = self.client(ModbusRtuFramer)
        reply = c.read_holding_registers(1, 2, slave=2)
        self.assertTrue(reply.isError())
        self.assertTrue(any(l[1] == "EV" and "framing" in l for l in self.log_lines()))


if __name__ == "__main__":
    unittest.main()
