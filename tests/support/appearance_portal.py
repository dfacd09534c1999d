"""A stand-in desktop portal with the Settings interface, as a python-dbusmock template.

Run on the session bus with
    /usr/bin/python3 -m dbusmock --session --template tests/support/appearance_portal.py \
        --parameters '{"color-scheme": 1}'
It offers org.freedesktop.appearance "color-scheme" (0 no preference, 1 dark, 2 light; the
parameter, 0 by default) through ReadAll, Read and ReadOne, as a portal does. A test switches
the style with SetColorScheme(u) on the interface io.orvane.Test.Appearance, which emits
SettingChanged as the portal does when the user switches it in the desktop's settings.
"""

import dbus

BUS_NAME = "org.freedesktop.portal.Desktop"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.portal.Settings"
SYSTEM_BUS = False

NAMESPACE = "org.freedesktop.appearance"
KEY = "color-scheme"
CONTROL_IFACE = "io.orvane.Test.Appearance"


def load(mock, parameters):
    mock.scheme = int(parameters.get(KEY, 0))
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({"version": dbus.UInt32(2)}, signature="sv"))

    def values(self):
        return dbus.Dictionary({KEY: dbus.UInt32(self.scheme)}, signature="sv")

    def read_all(self, namespaces):
        wanted = [str(n) for n in namespaces]
        groups = {}
        if not wanted or NAMESPACE in wanted or any(
            n.endswith("*") and NAMESPACE.startswith(n[:-1]) for n in wanted
        ):
            groups[NAMESPACE] = values(self)
        return dbus.Dictionary(groups, signature="sa{sv}")

    def read_one(self, namespace, key):
        if namespace != NAMESPACE or key != KEY:
            raise dbus.exceptions.DBusException(
                "Requested setting not found", name="org.freedesktop.portal.Error.NotFound"
            )
        return dbus.UInt32(self.scheme, variant_level=1)

    def read(self, namespace, key):
        # The old method wraps the value in one variant more.
        return dbus.UInt32(read_one(self, namespace, key), variant_level=2)

    def set_color_scheme(self, scheme):
        self.scheme = int(scheme)
        self.EmitSignal(
            MAIN_IFACE,
            "SettingChanged",
            "ssv",
            [NAMESPACE, KEY, dbus.UInt32(self.scheme, variant_level=1)],
        )

    mock.AddMethod(MAIN_IFACE, "ReadAll", "as", "a{sa{sv}}", read_all)
    mock.AddMethod(MAIN_IFACE, "ReadOne", "ss", "v", read_one)
    mock.AddMethod(MAIN_IFACE, "Read", "ss", "v", read)
    mock.AddMethod(CONTROL_IFACE, "SetColorScheme", "u", "", set_color_scheme)
