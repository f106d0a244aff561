#!/usr/bin/python3
"""Modbus TCP server of pymodbus for the Modbus TCP link test.

Usage: pymodbus_tcp_server.py READY_FILE
Serves holding registers 0-99 (register n holds n + 1000) on a free port of
127.0.0.1 and writes the port to READY_FILE once it listens. Ends when its
standard input closes (the test process ended) or on SIGTERM.
"""
import asyncio
import logging
import os
import socket
import sys
import threading

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartAsyncTcpServer

logging.disable(logging.CRITICAL)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


async def main(ready_file):
    block = ModbusSequentialDataBlock(0, [n + 1000 for n in range(100)])
    context = ModbusServerContext(slaves=ModbusSlaveContext(hr=block), single=True)
    port = free_port()

    async def announce():
        for _ in range(200):
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=0.1):
                    break
            except OSError:
                await asyncio.sleep(0.02)
        tmp = ready_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, ready_file)

    asyncio.get_running_loop().create_task(announce())
    await StartAsyncTcpServer(context=context, address=("127.0.0.1", port))


if __name__ == "__main__":
    threading.Thread(target=watch_stdin, daemon=True).start()
    asyncio.run(main(sys.argv[1]))
