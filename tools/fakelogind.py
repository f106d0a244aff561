#!/usr/bin/python3
"""A stand-in for logind's manager on a private message bus, for tests and
the demo: it owns org.freedesktop.login1, answers PowerOff and
ScheduleShutdown on /org/freedesktop/login1 and writes one line per call to
its log file ("PowerOff <interactive>" or "ScheduleShutdown <type> <usec>").
It never powers anything off.

usage: fakelogind.py --address <bus address> --log <file> [--refuse]
  --refuse  answers every call with the error
            org.freedesktop.DBus.Error.AccessDenied
Prints "ready" once the name is owned.
"""
import argparse
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.login1.Manager"


class Refused(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.AccessDenied"


class Manager(dbus.service.Object):
    def __init__(self, bus, log, refuse):
        super().__init__(bus, "/org/freedesktop/login1")
        self.log = log
        self.refuse = refuse

    def record(self, line):
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")
        if self.refuse:
            raise Refused("power-off not permitted")

    @dbus.service.method(INTERFACE, in_signature="b", out_signature="")
    def PowerOff(self, interactive):
        self.record("PowerOff %s" % ("true" if interactive else "false"))

    @dbus.service.method(INTERFACE, in_signature="st", out_signature="")
    def ScheduleShutdown(self, kind, usec):
        self.record("ScheduleShutdown %s %d" % (kind, usec))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--refuse", action="store_true")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(args.address)
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    manager = Manager(bus, args.log, args.refuse)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
