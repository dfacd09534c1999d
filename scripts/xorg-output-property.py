#!/usr/bin/env python3
"""Sets a RandR output property on the X display in $DISPLAY, as a monitor or driver would.

    xorg-output-property.py OUTPUT edid HEX       the EDID property (8-bit INTEGER); empty HEX deletes it
    xorg-output-property.py OUTPUT atom NAME VALUE an ATOM property, e.g. ConnectorType Panel

Only the system's libX11 and libXrandr are used (through ctypes), so the rig needs nothing built.
"""
import ctypes
import sys

XA_ATOM = 4
XA_INTEGER = 19
PROP_MODE_REPLACE = 0


def main(argv):
    if len(argv) < 3 or argv[2] not in ("edid", "atom"):
        sys.stderr.write(__doc__)
        return 2
    x11 = ctypes.CDLL("libX11.so.6")
    xrandr = ctypes.CDLL("libXrandr.so.2")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xrandr.XRRGetScreenResourcesCurrent.restype = ctypes.c_void_p
    xrandr.XRRGetScreenResourcesCurrent.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrandr.XRRFreeScreenResources.argtypes = [ctypes.c_void_p]
    xrandr.XRRGetOutputInfo.restype = ctypes.c_void_p
    xrandr.XRRGetOutputInfo.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
    xrandr.XRRFreeOutputInfo.argtypes = [ctypes.c_void_p]
    xrandr.XRRChangeOutputProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
        ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    xrandr.XRRDeleteOutputProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]

    class ScreenResources(ctypes.Structure):
        _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                    ("ncrtc", ctypes.c_int), ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
                    ("noutput", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong))]

    class OutputInfo(ctypes.Structure):
        _fields_ = [("timestamp", ctypes.c_ulong), ("crtc", ctypes.c_ulong),
                    ("name", ctypes.c_char_p), ("nameLen", ctypes.c_int)]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.stderr.write("Cannot open the X display.\n")
        return 1
    resources = xrandr.XRRGetScreenResourcesCurrent(display, x11.XDefaultRootWindow(display))
    res = ScreenResources.from_address(resources)
    output = None
    for i in range(res.noutput):
        info = xrandr.XRRGetOutputInfo(display, resources, res.outputs[i])
        if OutputInfo.from_address(info).name.decode() == argv[1]:
            output = res.outputs[i]
        xrandr.XRRFreeOutputInfo(info)
    xrandr.XRRFreeScreenResources(resources)
    if output is None:
        sys.stderr.write("No output named %s.\n" % argv[1])
        return 1

    if argv[2] == "edid":
        data = bytes.fromhex(argv[3] if len(argv) > 3 else "")
        prop = x11.XInternAtom(display, b"EDID", 0)
        if data:
            buf = (ctypes.c_ubyte * len(data)).from_buffer_copy(data)
            xrandr.XRRChangeOutputProperty(display, output, prop, XA_INTEGER, 8,
                                           PROP_MODE_REPLACE, buf, len(data))
        else:
            xrandr.XRRDeleteOutputProperty(display, output, prop)
    else:
        if len(argv) != 5:
            sys.stderr.write(__doc__)
            return 2
        prop = x11.XInternAtom(display, argv[3].encode(), 0)
        value = (ctypes.c_long * 1)(x11.XInternAtom(display, argv[4].encode(), 0))
        xrandr.XRRChangeOutputProperty(display, output, prop, XA_ATOM, 32, PROP_MODE_REPLACE,
                                       value, 1)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
