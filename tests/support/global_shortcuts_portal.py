"""A stand-in desktop portal with global shortcuts, as a python-dbusmock template.

Run on the session bus with
    /usr/bin/python3 -m dbusmock --session --template tests/support/global_shortcuts_portal.py
CreateSession and BindShortcuts answer as a portal does, with a Response signal on the request
object they return (a little later, as a portal asks the desktop first); the session is always
/org/freedesktop/portal/desktop/session/stand_in/orvane. Tests read what was bound with the
mock's GetCalls and press a shortcut by emitting Activated with the mock's EmitSignal.
"""

import dbus
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.portal.GlobalShortcuts"
SYSTEM_BUS = False

SESSION = "/org/freedesktop/portal/desktop/session/stand_in/orvane"
REQUEST = "/org/freedesktop/portal/desktop/request/stand_in/"


def respond(mock, options, results):
    """The request object for `options`, whose Response comes after the reply."""
    path = REQUEST + str(options.get("handle_token", "request"))

    def send():
        mock.EmitSignalDetailed(
            "org.freedesktop.portal.Request",
            "Response",
            "ua{sv}",
            [dbus.UInt32(0), dbus.Dictionary(results, signature="sv")],
            {"path": path},
        )
        return False

    GLib.timeout_add(50, send)
    return dbus.ObjectPath(path)


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({"version": dbus.UInt32(1)}, signature="sv"))
    mock.AddMethod(
        MAIN_IFACE,
        "CreateSession",
        "a{sv}",
        "o",
        lambda self, options: respond(self, options, {"session_handle": SESSION}),
    )
    mock.AddMethod(
        MAIN_IFACE,
        "BindShortcuts",
        "oa(sa{sv})sa{sv}",
        "o",
        lambda self, session, shortcuts, window, options: respond(
            self, options, {"shortcuts": dbus.Array(shortcuts, signature="(sa{sv})")}
        ),
    )
