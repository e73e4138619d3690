"""Drives the real demo on an X display of its own through xdotool: start, input, memory, exit.

The memcheck and soak scripts share it. Each session gets an X server of its own
(PrivateDisplay), so that tests running in parallel cannot put a window over the demo's or take
its focus; input then goes through XTEST, the road a person's input takes. There is no window
manager, so the window sits at the origin and the pointer can be placed on it directly.

    with PrivateDisplay():
        demo = DemoProcess.Start(["./engine"], cwd="build")
        demo.Key("d"); demo.Drag(1, [(100, 100), (150, 120)]); demo.Resize(1, 1)
        status = demo.Quit()
"""

import contextlib
import os
import pty
import re
import subprocess
import threading
import time

WINDOW_TITLE = "OpenGL Engine Demo"
FPS_LINE = re.compile(r"(\d+) frames in +([\d.]+) seconds")
MAPPING_LINE = re.compile(r"^([0-9a-f]+)-[0-9a-f]+ (\S+) \S+ \S+ \S+ *(.*?)\s*$")
# glibc gives every thread arena but the main one heaps aligned to their largest size.
THREAD_HEAP_ALIGNMENT = 64 << 20


class DemoLists:
    """The demo's own lists, as it prints them: the keys of its commands but Exit (X key names),
    the keys of its menu entries but Exit, by entry value, and its rendering styles' names, in
    the order its style key steps through them."""

    def __init__(self, engine):
        def Rows(option):
            out = subprocess.run([engine, option], check=True, capture_output=True, text=True)
            return [line.split("\t") for line in out.stdout.splitlines()]
        commands = [(key, label) for key, label in Rows("--list-keys") if label != "Exit"]
        self.keys = [key for key, _ in commands]
        self.menu_keys = [key for key, label in commands if label]
        self.styles = [name for name, _ in Rows("--list-styles")]


@contextlib.contextmanager
def PrivateDisplay(width=1280, height=1024):
    """Runs the body with DISPLAY set to a fresh Xvfb, which the server picks itself."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    saved = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = ":" + number
    try:
        yield os.environ["DISPLAY"]
    finally:
        if saved is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = saved
        server.terminate()
        server.wait()


# On a loaded machine an xdotool call now and then never returns, though its request was served.
# One that has not returned in XDOTOOL_SECONDS has hung: it is stopped, and run again when
# running it twice does what running it once does.
XDOTOOL_SECONDS = 20
XDOTOOL_ATTEMPTS = 3
REPEATABLE = {"search", "getwindowgeometry", "mousemove", "windowsize", "windowfocus",
              "windowmove"}


def Xdotool(*args, check=True):
    command = ["xdotool", *[str(a) for a in args]]
    attempts = XDOTOOL_ATTEMPTS if command[1] in REPEATABLE else 1
    for attempt in range(1, attempts + 1):
        try:
            result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    text=True, timeout=XDOTOOL_SECONDS)
            break
        except subprocess.TimeoutExpired:
            if attempt == attempts:
                times = f", {attempts} times" if attempts > 1 else ""
                raise RuntimeError(f"{' '.join(command)}: no answer in {XDOTOOL_SECONDS} s"
                                   f"{times}") from None
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: {result.stderr.strip()}")
    return result.stdout


class DemoProcess:
    """One run of the demo, with its console output collected by a reader thread."""

    def __init__(self, proc, console):
        self.proc = proc
        self.console = console
        self.window = None
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._Collect, daemon=True)
        self.reader.start()

    @classmethod
    def Start(cls, argv, cwd=None, env=None, window_timeout=120):
        # A terminal for the console, so that the demo's reports arrive line by line as they
        # would for a person, not in one block at exit.
        master, slave = pty.openpty()
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave,
                                stderr=slave)
        os.close(slave)
        demo = cls(proc, master)
        demo._FindWindow(window_timeout)
        return demo

    def _Collect(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.console, 4096)
            except OSError:  # EIO: the demo and everything it started have closed the terminal
                chunk = b""
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self.lock:
                self.lines += [c.decode(errors="replace").rstrip("\r") for c in complete]
        with self.lock:
            if pending:
                self.lines.append(pending.decode(errors="replace").rstrip("\r"))
        os.close(self.console)

    def Output(self):
        with self.lock:
            return list(self.lines)

    def _FindWindow(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"the demo ended with status {self.proc.returncode} before "
                                   f"its window appeared:\n" + "\n".join(self.Output()))
            # Only our own window: other tests may run demos on the same display.
            found = Xdotool("search", "--onlyvisible", "--pid", self.proc.pid, "--name",
                            f"^{WINDOW_TITLE}$", check=False).split()
            if found:
                self.window = found[0]
                Xdotool("windowfocus", "--sync", self.window)
                return
            time.sleep(0.25)
        raise RuntimeError(f"no window titled {WINDOW_TITLE!r} within {timeout} s")

    def Alive(self):
        return self.proc.poll() is None

    def Key(self, name):
        Xdotool("key", "--clearmodifiers", name)

    def Move(self, x, y):
        Xdotool("mousemove", "--window", self.window, x, y)

    def Drag(self, button, points, pause=0.0):
        """Presses `button` at the first point, moves through the rest, releases at the last."""
        self.Move(*points[0])
        Xdotool("mousedown", button)
        for x, y in points[1:]:
            if pause: time.sleep(pause)
            self.Move(x, y)
        Xdotool("mouseup", button)

    def Resize(self, width, height, timeout=60):
        """Sizes the window, and waits until the server has it at that size, asking again when
        it does not. (Polled here: xdotool's --sync wait has been seen to hang on a loaded
        machine.)"""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            Xdotool("windowsize", self.window, width, height)
            asked = time.monotonic()
            while time.monotonic() < min(deadline, asked + 10):
                if self.Size() == (width, height):
                    return
                time.sleep(0.1)
        raise RuntimeError(f"the window did not take the size {width} x {height} in {timeout} s")

    def Size(self):
        out = Xdotool("getwindowgeometry", self.window)
        m = re.search(r"Geometry: (\d+)x(\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def MenuGeometry(self):
        """(x, y, width, height) of the open pop-up menu on the screen, or None."""
        for menu in Xdotool("search", "--onlyvisible", "--name", "^freeglut menu$",
                            check=False).split():
            out = Xdotool("getwindowgeometry", menu, check=False)
            pos = re.search(r"Position: (-?\d+),(-?\d+)", out)
            size = re.search(r"Geometry: (\d+)x(\d+)", out)
            if pos and size:
                return tuple(int(v) for v in pos.groups() + size.groups())
        return None

    def ResidentKiB(self):
        """The process's resident set in KiB, or None once it has ended."""
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except FileNotFoundError:
            pass
        return None

    def ResidentByKind(self):
        """The resident set in KiB by kind of mapping, from /proc/PID/smaps, or None once the
        process has ended: "heap" (the main arena), "thread arenas" (malloc's 64 MiB-aligned
        heaps of other threads), "anonymous, executable" (JIT code), "anonymous" (the rest of
        what is mapped without a file: large malloc blocks, the driver's own buffers, stacks),
        and each mapped file by its name."""
        kinds = {}
        try:
            with open(f"/proc/{self.proc.pid}/smaps") as f:
                kind = None
                for line in f:
                    head = MAPPING_LINE.match(line)
                    if head:
                        start, perms, path = int(head.group(1), 16), head.group(2), head.group(3)
                        if path == "[heap]":
                            kind = "heap"
                        elif path.startswith("/"):
                            kind = os.path.basename(path)
                        elif path in ("", "[stack]"):
                            if "x" in perms:
                                kind = "anonymous, executable"
                            elif path == "" and start % THREAD_HEAP_ALIGNMENT == 0 \
                                    and "w" in perms:
                                kind = "thread arenas"
                            else:
                                kind = "anonymous"
                        else:
                            kind = path  # [vdso], [vvar] and the like
                    elif line.startswith("Rss:") and kind is not None:
                        kinds[kind] = kinds.get(kind, 0) + int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            return None
        return kinds

    def FrameSeconds(self):
        """Seconds per frame from the demo's latest five-second report, or None before it."""
        for line in reversed(self.Output()):
            m = FPS_LINE.search(line)
            if m and int(m.group(1)) > 0:
                return float(m.group(2)) / int(m.group(1))
        return None

    def Quit(self, timeout=120):
        """Presses Esc and returns the exit status (None if the demo did not end in time)."""
        Xdotool("windowfocus", "--sync", self.window, check=False)
        self.Key("Escape")
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        finally:
            self.reader.join(5)

    def Kill(self):
        if self.Alive():
            self.proc.kill()
            self.proc.wait()
