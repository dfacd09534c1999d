"""A stand-in StatusNotifierWatcher with one host registered, as a python-dbusmock template.

Run on the session bus with
    /usr/bin/python3 -m dbusmock --session --template tests/support/status_notifier_watcher.py
Tray icons register with it as on a desktop that shows StatusNotifierItems; the items it was
told about are in its RegisteredStatusNotifierItems property.
"""

import dbus

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(
        MAIN_IFACE,
        dbus.Dictionary(
            {
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0),
                "RegisteredStatusNotifierItems": dbus.Array([], signature="s"),
            },
            signature="sv",
        ),
    )
    # Qt's tray icons name themselves by a bus name of their own
    # ("org.kde.StatusNotifierItem-PID-N"), which is kept as given.
    mock.AddMethod(
        MAIN_IFACE,
        "RegisterStatusNotifierItem",
        "s",
        "",
        "service = args[0]\n"
        "items = list(self.Get('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems'))\n"
        "items.append(service)\n"
        "self.Set('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems', dbus.Array(items, signature='s'))\n"
        "self.EmitSignal('org.kde.StatusNotifierWatcher', 'StatusNotifierItemRegistered', 's', [service])",
    )
    mock.AddMethod(MAIN_IFACE, "RegisterStatusNotifierHost", "s", "", "")
