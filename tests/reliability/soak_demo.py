#!/usr/bin/env python3
"""The real demo under random input on a private Xvfb, its resident memory sampled as it runs.

About 20 input events a second: keys of the command table (all but Esc) and keys outside it,
drags with the left and the middle button, window resizes (1 x 1 among them) and the right
button's menu opened and closed without choosing. At the end the window gets its first size back,
a last sample is taken and Esc must end the demo with status 0.

Passes when the demo is alive until Esc, exits with 0, its resident memory at the end exceeds the
sample taken once the first minute is over by less than 2 MiB, and, for a build with the GL error
check, the count it prints at exit is zero.

    soak_demo.py --engine build/engine --duration 600 --report soak.md     # ten minutes
    soak_demo.py --engine build/engine --duration 60 --baseline-at 20      # CI
"""

import argparse
import os
import random
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_session  # noqa: E402

TABLE_KEYS = ["a", "e", "m", "d", "b", "i", "x", "r"]
# Keys outside the table: the table's letters in upper case, other characters, the character 0
# (ctrl+at), and special keys, for which the demo registers no callback.
OTHER_KEYS = ["A", "E", "M", "D", "B", "I", "X", "R", "q", "z", "1", "0", "space", "Return",
              "Tab", "BackSpace", "Delete", "comma", "ctrl+at", "F1", "F10", "Up", "Left",
              "Page_Down", "Home", "shift+Tab"]
# The GL error check prints one line per error it finds after a frame.
GL_ERROR_LINE = re.compile(r"GL error 0x[0-9a-fA-F]+")
GL_ERROR_CHECK_MARK = b"before the end of a frame"


class RandomInput:
    """One random event per call; a drag or a menu spans several calls, like a person's."""

    def __init__(self, demo, rng, size):
        self.demo, self.rng, self.size = demo, rng, size
        self.pending = []  # the rest of a gesture, one event per call
        self.counts = {}

    def Count(self, what):
        self.counts[what] = self.counts.get(what, 0) + 1

    def Point(self):
        w, h = self.size
        return self.rng.randrange(max(w, 1)), self.rng.randrange(max(h, 1))

    def Step(self):
        if self.pending:
            self.pending.pop(0)()
            return
        r = self.rng.random()
        if r < 0.35:
            self.demo.Key(self.rng.choice(TABLE_KEYS))
            self.Count("table key")
        elif r < 0.60:
            self.demo.Key(self.rng.choice(OTHER_KEYS))
            self.Count("other key")
        elif r < 0.85:
            self.Drag(self.rng.choice([1, 2]))
        elif r < 0.93:
            self.RandomResize()
        else:
            self.Menu()

    def Drag(self, button):
        self.Count(f"drag, button {button}")
        x, y = self.Point()
        self.demo.Move(x, y)
        self.pending.append(lambda: demo_session.Xdotool("mousedown", button))
        for _ in range(self.rng.randint(2, 8)):
            p = self.Point()
            self.pending.append(lambda p=p: self.demo.Move(*p))
        self.pending.append(lambda: demo_session.Xdotool("mouseup", button))

    def RandomResize(self):
        self.Count("resize")
        if self.rng.random() < 0.3:
            self.Count("resize to 1 x 1")
            self.Resize(1, 1)
        else:
            self.Resize(self.rng.randint(1, 1000), self.rng.randint(1, 800))

    def Resize(self, width, height):
        self.demo.Resize(width, height)
        self.size = (width, height)

    def Menu(self):
        # GLUT opens the menu with its corner at the pointer. Half the time the button comes up
        # over one of the first six entries (never "Exit", the last of eight), which runs that
        # command and closes the menu; otherwise it comes up outside, where GLUT leaves the menu
        # open until a click outside it.
        self.Count("menu opened and closed")
        w, h = self.size
        self.demo.Move(min(self.rng.randrange(10, max(w, 11)), w - 1),
                       min(self.rng.randrange(10, max(h, 11)), h - 1))
        self.pending.append(lambda: demo_session.Xdotool("mousedown", 3))
        if self.rng.random() < 0.5:
            entry = self.rng.randrange(6)
            self.Count(f"menu entry {entry}")
            self.pending.append(lambda: self.MoveOntoEntry(entry))
            self.pending.append(lambda: demo_session.Xdotool("mouseup", 3))
        else:
            self.pending.append(lambda: demo_session.Xdotool("mousemove_relative", "--", -8, -8))
            self.pending.append(lambda: demo_session.Xdotool("mouseup", 3))
            self.pending.append(lambda: demo_session.Xdotool("click", 1))

    def MoveOntoEntry(self, entry):
        menu = self.demo.MenuGeometry()
        if menu is None:  # not open: keep the button away from anything it could choose
            demo_session.Xdotool("mousemove_relative", "--", -8, -8)
            return
        x, y, w, h = menu
        demo_session.Xdotool("mousemove", x + w // 2, y + (2 * entry + 1) * h // 16)


def MarkdownTable(samples, baseline_at):
    rows = ["| time (s) | resident (KiB) | change since the baseline (KiB) |", "|---:|---:|---:|"]
    base = next((kib for t, kib in samples if t >= baseline_at), samples[0][1])
    for t, kib in samples:
        rows.append(f"| {t:.0f} | {kib} | {kib - base:+d} |" if t >= baseline_at else
                    f"| {t:.0f} | {kib} | |")
    return "\n".join(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--engine", required=True, help="the demo's executable")
    parser.add_argument("--duration", type=float, default=600, help="seconds of random input")
    parser.add_argument("--rate", type=float, default=20, help="input events per second")
    parser.add_argument("--sample-every", type=float, default=10, help="seconds between samples")
    parser.add_argument("--baseline-at", type=float, default=60,
                        help="growth is measured from the first sample at or after this time")
    parser.add_argument("--max-growth-kib", type=int, default=2048)
    parser.add_argument("--gl-error-check", action="store_true",
                        help="the build checks for GL errors after every frame: require zero")
    parser.add_argument("--memory-report-only", action="store_true",
                        help="report the memory curve without judging it (sanitizer builds, "
                             "whose allocator keeps freed memory in quarantine)")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--report", help="write the memory table and figures here (Markdown)")
    args = parser.parse_args()

    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    engine = os.path.realpath(args.engine)
    size = (800, 500)
    failures = []
    samples = []
    with demo_session.PrivateDisplay():
        demo = demo_session.DemoProcess.Start([engine], cwd=os.path.dirname(engine))
        try:
            inputs = RandomInput(demo, rng, size)
            start = time.monotonic()
            next_sample = start
            tick = 1.0 / args.rate
            next_event = start
            events = 0
            while True:
                now = time.monotonic()
                if now >= next_sample:
                    # Like with like: the window's frame buffers are the largest thing input
                    # changes, so every sample is taken at the first size, after the gesture
                    # under way has ended.
                    while inputs.pending:
                        inputs.Step()
                    inputs.Resize(*size)
                    time.sleep(0.5)
                    kib = demo.ResidentKiB()
                    if kib is None: break
                    samples.append((now - start, kib))
                    next_sample += args.sample_every
                    next_event = time.monotonic()
                if now - start >= args.duration: break
                if not demo.Alive(): break
                inputs.Step()
                events += 1
                next_event += tick
                time.sleep(max(0.0, next_event - time.monotonic()))
            elapsed = time.monotonic() - start
            alive = demo.Alive()
            if not alive:
                failures.append(f"the demo ended after {elapsed:.0f} s with status "
                                f"{demo.proc.returncode}")
            else:
                # Finish any gesture, give the window its first size and let it settle.
                while inputs.pending:
                    inputs.Step()
                inputs.Resize(*size)
                time.sleep(2)
                samples.append((time.monotonic() - start, demo.ResidentKiB()))
                status = demo.Quit()
                if status != 0:
                    failures.append(f"Esc ended the demo with status {status}, not 0")
        finally:
            demo.Kill()
    output = demo.Output()

    base = next(((t, kib) for t, kib in samples if t >= args.baseline_at), None)
    growth = None
    if base is None or len(samples) < 2:
        failures.append("too few memory samples")
    else:
        growth = samples[-1][1] - base[1]
        if growth >= args.max_growth_kib and not args.memory_report_only:
            failures.append(f"resident memory grew by {growth} KiB after {base[0]:.0f} s "
                            f"(limit {args.max_growth_kib} KiB)")
    frames = sum(int(m.group(1)) for m in map(demo_session.FPS_LINE.search, output) if m)
    gl_errors = sum(1 for line in output if GL_ERROR_LINE.search(line))
    if args.gl_error_check:
        with open(engine, "rb") as f:
            if GL_ERROR_CHECK_MARK not in f.read():
                failures.append(f"{engine} was built without the GL error check")
        if gl_errors:
            failures.append(f"{gl_errors} GL errors")

    figures = [f"seed {seed}, {events} events in {elapsed:.0f} s "
               f"({events / max(elapsed, 1e-9):.1f} per second)",
               "events: " + ", ".join(f"{k} {v}" for k, v in sorted(inputs.counts.items())),
               f"resident memory: first {samples[0][1]} KiB, baseline {base[1] if base else '?'} "
               f"KiB at {base[0] if base else 0:.0f} s, end {samples[-1][1]} KiB, growth after "
               f"the baseline {growth} KiB, peak {max(k for _, k in samples)} KiB",
               f"frames drawn: at least {frames} (the demo's five-second reports)",
               f"GL errors: {gl_errors}" + ("" if args.gl_error_check else
                                            " (this build does not check for them)")]
    table = MarkdownTable(samples, args.baseline_at)
    print("soak: " + "\n  ".join(figures))
    print(table)
    if args.report:
        with open(args.report, "w") as f:
            f.write("\n".join("- " + line for line in figures) + "\n\n" + table + "\n")
    for line in failures:
        print("FAIL " + line)
    if failures:
        print("---- the demo's console ----\n" + "\n".join(output[-40:]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
