"""An application's windows as a screen reader reads them, over AT-SPI.

    accessible_tree.py tree APPLICATION     every object of the application's windows, one a line:
                                            depth, role, name and 1 when it is showing, 0 when
                                            not (tab-separated; tabs and line breaks in names
                                            become spaces)
    accessible_tree.py press APPLICATION NAME
                                            performs the first action ("Press") of the showing
                                            push button NAME; exit code 1 when there is none

Run with DBUS_SESSION_BUS_ADDRESS on the session bus where the accessibility bus is announced
(org.a11y.Bus). Exit code 2 when the application is not on the accessibility bus.
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def application(name):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is not None and app.get_name() == name:
            return app
    print("No application %r is on the accessibility bus." % name, file=sys.stderr)
    sys.exit(2)


def tree(node, depth, out):
    out.append("%d\t%s\t%s\t%d" % (depth, clean(node.get_role_name()), clean(node.get_name()),
                                   1 if showing(node) else 0))
    for child in children(node):
        if child is not None:
            tree(child, depth + 1, out)


def find_button(node, name):
    if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == name and showing(node):
        return node
    for child in children(node):
        if child is not None:
            found = find_button(child, name)
            if found is not None:
                return found
    return None


def main():
    command, name = sys.argv[1], sys.argv[2]
    app = application(name)
    if command == "tree":
        out = []
        for window in children(app):
            if window is not None:
                tree(window, 0, out)
        print("\n".join(out))
    elif command == "press":
        button = find_button(app, sys.argv[3])
        if button is None:
            print("No showing button %r." % sys.argv[3], file=sys.stderr)
            sys.exit(1)
        Atspi.Action.do_action(button, 0)
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
