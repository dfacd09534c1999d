#!/usr/bin/env python3
"""Tells the icons of the X11 system tray the colours of their panel, as panels that know their
theme do: sets _NET_SYSTEM_TRAY_COLORS on the owner of _NET_SYSTEM_TRAY_S0 on $DISPLAY.

    tray-colors.py FOREGROUND        e.g. tray-colors.py '#f2f2f2'

The error, warning and success colours are set to the usual red, orange and green. Only the
system's libX11 is used (through ctypes), so the rig needs nothing built.
"""
import ctypes
import sys

XA_CARDINAL = 6
PROP_MODE_REPLACE = 0


def channels(text):
    text = text.lstrip("#")
    return [int(text[i:i + 2], 16) * 257 for i in (0, 2, 4)]


def main(argv):
    if len(argv) != 2 or len(argv[1].lstrip("#")) != 6:
        sys.stderr.write(__doc__)
        return 2
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XChangeProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
        ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.stderr.write("Cannot open the X display.\n")
        return 1
    owner = x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0))
    if not owner:
        sys.stderr.write("No system tray runs on this display.\n")
        x11.XCloseDisplay(display)
        return 1
    # Format 32 data is passed as C longs, whatever their size.
    values = channels(argv[1]) + channels("#cc0000") + channels("#f57900") + channels("#4e9a06")
    data = (ctypes.c_long * 12)(*values)
    x11.XChangeProperty(display, owner, x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_COLORS", 0),
                        XA_CARDINAL, 32, PROP_MODE_REPLACE, data, 12)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
