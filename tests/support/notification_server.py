"""A stand-in freedesktop notifications server with Do Not Disturb, as a python-dbusmock template.

Run on the session bus with
    /usr/bin/python3 -m dbusmock --session --template tests/support/notification_server.py
Its "Inhibited" property is Do Not Disturb, as on KDE Plasma. Tests switch it with the mock's
UpdateProperties, which announces the change with PropertiesChanged as a real server does.
Notifications sent to it are kept as the mock's calls (org.freedesktop.DBus.Mock.GetCalls).
"""

import dbus

BUS_NAME = "org.freedesktop.Notifications"
MAIN_OBJ = "/org/freedesktop/Notifications"
MAIN_IFACE = "org.freedesktop.Notifications"
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(
        MAIN_IFACE,
        dbus.Dictionary({"Inhibited": dbus.Boolean(False)}, signature="sv"),
    )
    mock.AddMethod(MAIN_IFACE, "GetCapabilities", "", "as", "ret = ['body']")
    mock.AddMethod(
        MAIN_IFACE,
        "GetServerInformation",
        "",
        "ssss",
        "ret = ('stand-in', 'Orvane tests', '1', '1.2')",
    )
    mock.AddMethod(MAIN_IFACE, "Notify", "susssasa{sv}i", "u", "ret = 1")
    mock.AddMethod(MAIN_IFACE, "CloseNotification", "u", "", "")
