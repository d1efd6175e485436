#!/usr/bin/env python3
"""Runs the program on the display it is given and ends it from outside once its probe has typed: the
window manager's close request (WM_DELETE_WINDOW to the window titled "Pagora") or SIGTERM to the
process, the probe's delay after the "typed" event; or SIGKILL, noting meanwhile when each of the probe's
"progress" events arrived (DUMP/progress.json: the seconds before the kill and the keys typed by then).
Writes the exit status to DUMP/exit.txt.

usage: close_driver.py delete|term|kill DUMP PROGRAM [ARGS...]"""
import ctypes, ctypes.util, json, os, re, signal, subprocess, sys, time

how, dump, command = sys.argv[1], sys.argv[2], sys.argv[3:]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(window):
    """What a window manager sends when the title bar's close button is clicked."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def pagora_window():
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    found = re.search(r'(0x[0-9a-f]+) "Pagora": \(', tree)
    return int(found.group(1), 16) if found else None


def progress_until(deadline):
    """The probe's progress events as they arrive, each with the time it was first seen."""
    events = os.path.join(dump, "events.jsonl")
    arrivals = []
    while time.time() < deadline:
        if os.path.exists(events):
            progress = [json.loads(line)["payload"] for line in open(events) if '"pagora-test://progress"' in line]
            for payload in progress[len(arrivals):]:
                arrivals.append((time.time(), payload["typed"]))
        time.sleep(0.05)
    return arrivals


def typed_event(deadline):
    events = os.path.join(dump, "events.jsonl")
    while time.time() < deadline:
        if os.path.exists(events):
            for line in open(events):
                event = json.loads(line)
                if event["event"] == "pagora-test://typed":
                    return event["payload"]
        time.sleep(0.05)
    return None


child = subprocess.Popen(command)
status = "no typing seen"
typed = typed_event(time.time() + 120)
if typed is not None:
    delay = float(typed.get("delay", 0))
    if how == "kill":
        arrivals = progress_until(time.time() + delay)
        killed_at = time.time()
        child.send_signal(signal.SIGKILL)
        json.dump([[killed_at - seen, keys] for seen, keys in arrivals], open(os.path.join(dump, "progress.json"), "w"))
    else:
        time.sleep(delay)
        if how == "term":
            child.send_signal(signal.SIGTERM)
        else:
            window = pagora_window()
            if window:
                send_delete_window(window)
try:
    status = str(child.wait(timeout=60)) if typed is not None else status
except subprocess.TimeoutExpired:
    status = "still running 60 s after the request"
if child.poll() is None:
    child.kill()
    child.wait()
open(os.path.join(dump, "exit.txt"), "w").write(status)
