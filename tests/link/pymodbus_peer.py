#!/usr/bin/python3
"""Independent Modbus reference for the link tests, built on pymodbus.

Reads one command per line on stdin and answers one line on stdout:

  decode <rtu|ascii> <hex of the frame bytes>
      decodes a request as a Modbus server would:
      "fc=3 unit=1 address=1 count=80", "fc=6 unit=1 address=305 value=65534",
      "fc=16 unit=1 address=330 count=3 values=1,65535,40000", or "none"
  reply <rtu|ascii> <unit> <fc> <arguments>
      builds a server reply and answers the hex of its frame bytes:
      fc 3 or 4: comma-separated register values; fc 6: address value;
      fc 16: address count; fc "exception": function code and exception code
"""
import logging
import sys

from pymodbus.factory import ServerDecoder
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.pdu import ExceptionResponse
from pymodbus.register_read_message import (ReadHoldingRegistersResponse,
                                            ReadInputRegistersResponse)
from pymodbus.register_write_message import (WriteMultipleRegistersResponse,
                                             WriteSingleRegisterResponse)

logging.disable(logging.CRITICAL)

FRAMERS = {"rtu": ModbusRtuFramer, "ascii": ModbusAsciiFramer}


def decode(framing, frame):
    found = []
    framer = FRAMERS[framing](ServerDecoder())
    try:
        framer.processIncomingPacket(frame, found.append, unit=0, single=True)
    except Exception:  # a frame pymodbus cannot read is simply not decoded
        return "none"
    if len(found) != 1:
        return "none"
    msg = found[0]
    fc = msg.function_code
    text = f"fc={fc} unit={msg.unit_id} address={msg.address}"
    if fc in (3, 4):
        return f"{text} count={msg.count}"
    if fc == 6:
        return f"{text} value={msg.value}"
    if fc == 16:
        values = ",".join(str(v) for v in msg.values)
        return f"{text} count={msg.count} values={values}"
    return f"fc={fc} unit={msg.unit_id}"


def reply(framing, unit, fc, args):
    unit = int(unit)
    if fc in ("3", "4"):
        values = [int(v) for v in args[0].split(",")]
        kind = ReadHoldingRegistersResponse if fc == "3" else ReadInputRegistersResponse
        msg = kind(values, unit=unit)
    elif fc == "6":
        msg = WriteSingleRegisterResponse(int(args[0]), int(args[1]), unit=unit)
    elif fc == "16":
        msg = WriteMultipleRegistersResponse(int(args[0]), int(args[1]), unit=unit)
    elif fc == "exception":
        msg = ExceptionResponse(int(args[0]), int(args[1]), unit=unit)
    else:
        return "unknown"
    return FRAMERS[framing](ServerDecoder()).buildPacket(msg).hex()


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "decode":
                answer = decode(words[1], bytes.fromhex(words[2]))
            elif words[0] == "reply":
                answer = reply(words[1], words[2], words[3], words[4:])
            else:
                answer = "unknown"
        except Exception as error:  # report, keep serving
            answer = f"error {error}"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
