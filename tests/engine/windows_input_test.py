#!/usr/bin/env python3
"""engine.exe's window under Wine, driven by X input as a user drives it: a key, a left drag, the
right button's menu and Esc, each seen in the window's pixels (read back from the X server) or in
the exit status. Input is waited on, not timed: each step polls the window until its effect shows
or a generous deadline passes.

Usage: windows_input_test.py TEXTURE COMMAND...  (COMMAND runs engine.exe)
"""
import subprocess
import sys
import time

TITLE = "OpenGL Engine Demo"
DEADLINE = 60  # seconds for any one step on a loaded machine


def Run(*args):
    return subprocess.run(args, capture_output=True, timeout=DEADLINE)


def Capture(window):
    """The window's pixels as (width, height, rgb bytes)."""
    out = Run("convert", f"x:{window}", "-depth", "8", "rgb:-").stdout
    size = Run("xdotool", "getwindowgeometry", window).stdout.decode()
    w, h = (int(v) for v in size.split("Geometry: ")[1].split()[0].split("x"))
    return w, h, out


def MenuWindow(main):
    """The pop-up menu: another shown window of the program, of some size."""
    found = Run("xdotool", "search", "--onlyvisible", "--classname", "engine.exe").stdout.split()
    for w in (f.decode() for f in found):
        if w == main:
            continue
        size = Run("xdotool", "getwindowgeometry", w).stdout.decode()
        if "Geometry: " in size and int(size.split("Geometry: ")[1].split("x")[0]) > 50:
            return w
    return None


def BoxShare(rgb):
    """The share of pixels in the box walls' colour (0.4, 0.4, 0.6)."""
    n = len(rgb) // 3
    wall = sum(1 for i in range(0, len(rgb) - 2, 3)
               if abs(rgb[i] - 102) <= 3 and abs(rgb[i + 1] - 102) <= 3 and abs(rgb[i + 2] - 153) <= 3)
    return wall / max(n, 1)


def WaitFor(what, condition):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("never happened: " + what)


def main():
    texture, command = sys.argv[1], sys.argv[2:]
    # Stopped: the picture changes only by input.
    demo = subprocess.Popen(command + ["--stopped", "--texture", texture],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        found = WaitFor("the window", lambda: Run("xdotool", "search", "--name", TITLE).stdout.split())
        window = found[0].decode()
        WaitFor("a first frame", lambda: BoxShare(Capture(window)[2]) < 0.01 and
                len(Capture(window)[2]) > 0)
        start = Capture(window)[2]

        # x shows the box: its walls fill much of the window.
        Run("xdotool", "key", "--window", window, "x")
        WaitFor("the box after x", lambda: BoxShare(Capture(window)[2]) > 0.2)
        boxed = Capture(window)[2]

        # A left drag turns the view: the picture changes, the box stays.
        w, h, _ = Capture(window)
        Run("xdotool", "mousemove", "--window", window, str(w // 2), str(h // 2),
            "mousedown", "1", "mousemove", "--window", window, str(w // 2 + 120), str(h // 2 + 40),
            "mouseup", "1")
        WaitFor("a turned view after the drag",
                lambda: (lambda now: now != boxed and BoxShare(now) > 0.1)(Capture(window)[2]))

        # The menu's seventh entry, Show Box, hides it again.
        Run("xdotool", "mousemove", "--window", window, str(w // 3), str(h // 3), "click", "3")
        WaitFor("the menu", lambda: MenuWindow(window))
        Run("xdotool", "key", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return")
        WaitFor("no box after the menu's Show Box", lambda: BoxShare(Capture(window)[2]) < 0.01)
        if start == boxed:
            raise AssertionError("the box never showed")

        # Esc ends the program with status 0.
        Run("xdotool", "key", "--window", window, "Escape")
        status = demo.wait(timeout=DEADLINE)
        if status != 0:
            raise AssertionError(f"Esc ended with status {status}: {demo.stderr.read()!r}")
    except AssertionError as e:
        print("FAIL", e)
        demo.kill()
        return 1
    finally:
        if demo.poll() is None:
            demo.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
