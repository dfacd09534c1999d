"""A monitor plugged into GNOME's compositor for as long as this program runs.

Run with DBUS_SESSION_BUS_ADDRESS on mutter's bus and XDG_RUNTIME_DIR where a PipeWire daemon
runs: it asks mutter's screen cast for a virtual monitor (RecordVirtual), takes the stream with
GStreamer's pipewiresrc and, as no session manager runs, links the two itself with pw-link
(the pipeline's start waits for that link, so it is made from a thread of its own).
Mutter adds the monitor once the stream flows and removes it when this program ends (its bus
connection goes with it). Prints "plugged" once the link is made.
"""

import os
import subprocess
import sys
import threading
import time

import dbus
import gi
from dbus.mainloop.glib import DBusGMainLoop

gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402

SERVICE = "org.gnome.Mutter.ScreenCast"


def ports(direction):
    listed = subprocess.run(["pw-link", direction], capture_output=True, text=True).stdout
    return [line.strip() for line in listed.splitlines() if line.strip()]


def main():
    DBusGMainLoop(set_as_default=True)
    Gst.init(None)
    bus = dbus.SessionBus()
    cast = dbus.Interface(bus.get_object(SERVICE, "/org/gnome/Mutter/ScreenCast"), SERVICE)
    session_path = cast.CreateSession({})
    session = dbus.Interface(bus.get_object(SERVICE, session_path), SERVICE + ".Session")
    stream_path = session.RecordVirtual({"cursor-mode": dbus.UInt32(0)})
    state = {}

    def link():
        # On a thread of its own: the pipeline's start waits until its stream is linked.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            outputs = [p for p in ports("-o") if p.startswith("mutter:")]
            inputs = [p for p in ports("-i") if p.startswith("python")]
            if outputs and inputs:
                linked = subprocess.run(["pw-link", outputs[-1], inputs[-1]], capture_output=True)
                if linked.returncode == 0:
                    print("plugged", flush=True)
                    return
            time.sleep(0.05)
        print("The stream could not be linked.", file=sys.stderr, flush=True)
        os._exit(1)

    def added(node):
        threading.Thread(target=link, daemon=True).start()
        pipeline = Gst.parse_launch("pipewiresrc path=%d ! fakesink" % node)
        state["pipeline"] = pipeline
        pipeline.set_state(Gst.State.PLAYING)

    bus.add_signal_receiver(added, "PipeWireStreamAdded", SERVICE + ".Stream", path=stream_path)
    session.Start()
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
