"""A stand-in desktop portal with global shortcuts, as a python-dbusmock template.

Run on the session bus with
    /usr/bin/python3 -m dbusmock --session --template tests/support/global_shortcuts_portal.py
CreateSession and BindShortcuts answer as a portal does, with a Response signal on the request
object they return (a little later, as a portal asks the desktop first); the session is always
/org/freedesktop/portal/desktop/session/stand_in/orvane. Tests read what was bound with the
mock's GetCalls and press a shortcut by emitting Activated with the mock's EmitSignal.

ListShortcuts lists what the session bound. The parameter "takes" says where the stand-in takes
shortcuts from: "bind" (BindShortcuts, the default, as the portal's documentation has it),
"session" (only CreateSession's "shortcuts" option, answering BindShortcuts with none, as KDE's
portal of Plasma 5.27 does) or "nothing" (a desktop that binds none).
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


def shortcut_list(shortcuts):
    return dbus.Array(shortcuts, signature="(sa{sv})")


def load(mock, parameters):
    takes = parameters.get("takes", "bind")
    mock.bound = []
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({"version": dbus.UInt32(1)}, signature="sv"))

    def create_session(self, options):
        self.bound = list(options.get("shortcuts", [])) if takes == "session" else []
        return respond(self, options, {"session_handle": SESSION})

    def bind_shortcuts(self, session, shortcuts, window, options):
        if takes == "bind":
            self.bound = list(shortcuts)
        listed = self.bound if takes == "bind" else []
        return respond(self, options, {"shortcuts": shortcut_list(listed)})

    def list_shortcuts(self, session, options):
        return respond(self, options, {"shortcuts": shortcut_list(self.bound)})

    mock.AddMethod(MAIN_IFACE, "CreateSession", "a{sv}", "o", create_session)
    mock.AddMethod(MAIN_IFACE, "BindShortcuts", "oa(sa{sv})sa{sv}", "o", bind_shortcuts)
    mock.AddMethod(MAIN_IFACE, "ListShortcuts", "oa{sv}", "o", list_shortcuts)
