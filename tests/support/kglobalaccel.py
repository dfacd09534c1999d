"""A stand-in for KDE's global-shortcut service, as a python-dbusmock template.

Run on the session bus with
    /usr/bin/python3 -m dbusmock --session --template tests/support/kglobalaccel.py
It keeps each component's actions and their keys (Qt key codes, as the service takes them).
setShortcut answers with the keys it bound: none for a key in the parameter "taken" (a list of
key codes another program holds). Component objects are /component/NAME with the name's dots
as underscores; tests press a shortcut by emitting globalShortcutPressed there with the mock's
EmitSignalDetailed, and read the calls with GetCalls.
"""

import dbus

BUS_NAME = "org.kde.kglobalaccel"
MAIN_OBJ = "/kglobalaccel"
MAIN_IFACE = "org.kde.KGlobalAccel"
SYSTEM_BUS = False


def load(mock, parameters):
    taken = set(int(key) for key in parameters.get("taken", []))
    mock.actions = {}  # (component, action) → keys

    def do_register(self, action_id):
        self.actions.setdefault((str(action_id[0]), str(action_id[1])), [])

    def set_shortcut(self, action_id, keys, flags):
        name = (str(action_id[0]), str(action_id[1]))
        if name not in self.actions:
            return dbus.Array([], signature="i")
        bound = [int(key) for key in keys if int(key) not in taken]
        self.actions[name] = bound
        return dbus.Array(bound, signature="i")

    def shortcut(self, action_id):
        name = (str(action_id[0]), str(action_id[1]))
        return dbus.Array(self.actions.get(name, []), signature="i")

    def unregister(self, component, action):
        return self.actions.pop((str(component), str(action)), None) is not None

    def all_actions(self, action_id):
        component = str(action_id[0])
        found = [
            dbus.Array([c, a, "", ""], signature="s") for (c, a) in self.actions if c == component
        ]
        return dbus.Array(found, signature="as")

    def get_component(self, component):
        return dbus.ObjectPath("/component/" + str(component).replace(".", "_"))

    mock.AddMethod(MAIN_IFACE, "doRegister", "as", "", do_register)
    mock.AddMethod(MAIN_IFACE, "setShortcut", "asaiu", "ai", set_shortcut)
    mock.AddMethod(MAIN_IFACE, "shortcut", "as", "ai", shortcut)
    mock.AddMethod(MAIN_IFACE, "unregister", "ss", "b", unregister)
    mock.AddMethod(MAIN_IFACE, "allActionsForComponent", "as", "aas", all_actions)
    mock.AddMethod(MAIN_IFACE, "getComponent", "s", "o", get_component)
