"""A freedesktop notifications server that is slow to answer, for tests of a start that waits on it.

Run on the session bus with
    /usr/bin/python3 tests/support/slow_notification_server.py MARK SECONDS
It owns org.freedesktop.Notifications and answers the Properties.Get of "Inhibited" (Do Not
Disturb) with false, SECONDS after the call came; when a call comes it creates the file MARK, so
that a test knows the caller is waiting for the answer at that moment.
"""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class SlowServer(dbus.service.Object):
    def __init__(self, bus, mark, seconds):
        super().__init__(bus, PATH)
        self.mark = mark
        self.seconds = seconds

    @dbus.service.method(
        dbus.PROPERTIES_IFACE,
        in_signature="ss",
        out_signature="v",
        async_callbacks=("reply", "fail"),
    )
    def Get(self, interface, name, reply, fail):
        open(self.mark, "w").close()

        def answer():
            reply(dbus.Boolean(False, variant_level=1))
            return False

        GLib.timeout_add(int(self.seconds * 1000), answer)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary({"Inhibited": dbus.Boolean(False)}, signature="sv")

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus)
    server = SlowServer(bus, sys.argv[1], float(sys.argv[2]))
    GLib.MainLoop().run()
    del name, server


if __name__ == "__main__":
    main()
