#!/usr/bin/env python3
"""The real demo under random input on a private Xvfb, its resident memory sampled as it runs.

About 20 input events a second: keys of the command table (all but Esc) and keys outside it,
drags with the left and the middle button, window resizes (1 x 1 among them) and the right
button's menu opened and closed, half the time by choosing one of its first six entries. At the
end the demo gets its first state and size back, a last sample is taken and Esc must end it with
status 0.

Resident memory is sampled every ten seconds, each time in start-up's drawing state (style,
lists, block, box, info line, engine, animation; the commands sent are tracked to get back to
it) with the window at its first size and no gesture under way. With --heap-probe the demo
first hands malloc's free pages back to the system (malloc_trim), so that the figure is what the
process holds: the holes that the driver's freed blocks leave in the heap stay resident
otherwise, and make the resident size climb in steps of megabytes with nothing live (a sample
whose trim did not come is not used). Passes when the demo is alive until Esc, exits with 0, its
memory at the end exceeds its memory once the first minute is over by less than 2 MiB (each the
lowest of four samples, so that a large block held for a moment is not taken for growth), and,
with --gl-error-check, no GL error was reported. A loaded machine may take fewer
samples than the duration has room for: the input then goes on until there are four at each
end, within --time-limit.

    soak_demo.py --engine build/engine --gl-error-check \
        --heap-probe build/tests/reliability/libheap_probe.so --report soak.md      # 10 min
    soak_demo.py --engine build/engine --gl-error-check --warm-up \
        --heap-probe build/tests/reliability/libheap_probe.so \
        --duration 60 --sample-every 5 --baseline-at 20                              # CI
    soak_demo.py --judge soak.md.json --baseline-at 20     # a recorded curve, by the same bound
"""

import argparse
import contextlib
import json
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_session  # noqa: E402

# The demo's keys, its menu entries' keys by value and its styles: main() asks the demo.
TABLE_KEYS = []
MENU_KEYS = []
STYLES = []
# The state each command changes, as (name, number of values): the toggles have two; main()
# sets the number of styles.
KEY_STATE = {"a": ("animating", 2), "e": ("engine", 3), "m": ("style", 0), "d": ("lists", 2),
             "b": ("block", 2), "i": ("info", 2), "x": ("box", 2)}
# The state at start-up, in the same terms; drawing state is measured against it.
START_STATE = {"animating": 1, "engine": 0, "style": 0, "lists": 0, "block": 0, "info": 1,
               "box": 0}
# Keys outside the table: the table's letters in upper case, other characters, the character 0
# (ctrl+at), and special keys, for which the demo registers no callback.
OTHER_KEYS = ["A", "E", "M", "D", "B", "I", "X", "R", "q", "z", "1", "0", "space", "Return",
              "Tab", "BackSpace", "Delete", "comma", "ctrl+at", "F1", "F10", "Up", "Left",
              "Page_Down", "Home", "shift+Tab"]
# --check-gl prints one line per GL error.
GL_ERROR_LINE = re.compile(r"engine: GL error ")
# Each end of the comparison is the lowest of this many samples.
SAMPLES_PER_END = 4
# What the run keeps of its --time-limit for the last sample and Esc.
ENDING_SECONDS = 60


class RandomInput:
    """One random event per call; a drag or a menu spans several calls, like a person's."""

    def __init__(self, demo, rng, size):
        self.demo, self.rng, self.size = demo, rng, size
        self.first_size = size
        self.pending = []  # the rest of a gesture, one event per call
        self.counts = {}
        self.state = dict(START_STATE)  # what the commands sent so far have made of it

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
            self.Command(self.rng.choice(TABLE_KEYS))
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

    def Command(self, key):
        self.demo.Key(key)
        self.Ran(key)

    def Ran(self, key):
        if key in KEY_STATE:
            name, values = KEY_STATE[key]
            self.state[name] = (self.state[name] + 1) % values

    def BackToStart(self):
        """Commands that bring the drawing state back to start-up's, and the first size."""
        while self.pending:
            self.Step()
        for key, (name, values) in KEY_STATE.items():
            while self.state[name] != START_STATE[name]:
                self.Command(key)
        self.Resize(*self.first_size)

    def Drag(self, button):
        self.Count(f"drag, button {button}")
        x, y = self.Point()
        self.demo.Move(x, y)
        self.pending.append(lambda: demo_session.Xdotool("mousedown", button))
        for _ in range(self.rng.randint(2, 8)):
            p = self.Point()
            self.pending.append(lambda p=p: self.demo.Move(*p))
        if button == 2:
            # A zoom is measured from the press: releasing level with it leaves the distance as
            # it was, so the camera wanders within one window height of its start rather than
            # drifting off, as it would in a person's hands.
            self.pending.append(lambda: self.demo.Move(self.rng.randrange(max(self.size[0], 1)), y))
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
        # A menu still being placed would put the pointer on another entry, perhaps "Exit":
        # release over an entry only when the menu stands still.
        menu = self.demo.MenuGeometry()
        time.sleep(0.05)
        if menu is None or menu != self.demo.MenuGeometry():
            demo_session.Xdotool("mousemove_relative", "--", -8, -8)
            return
        x, y, w, h = menu
        demo_session.Xdotool("mousemove", x + w // 2, y + (2 * entry + 1) * h // 16)
        # On a loaded machine the menu may be placed only now: then the release goes outside.
        if self.demo.MenuGeometry() != menu:
            demo_session.Xdotool("mousemove", max(x - 8, 0), max(y - 8, 0))
            return
        self.Ran(MENU_KEYS[entry])  # the release that follows runs it


def WarmUp(demo, inputs):
    """Visits every drawing state once before the clock starts, so that the driver's caches
    (a compiled shader per state, the menu's window, frame buffers of new sizes) are filled
    before the baseline rather than after it. The demo starts in style 0, immediate mode,
    without block and box; four style presses, two list presses and so on bring it back."""
    def Show(key):
        inputs.Command(key)
        time.sleep(0.15)
    for _ in range(2):           # immediate mode, then display lists
        for _ in STYLES:         # each rendering style
            for _ in range(2):   # block off, on
                for _ in range(2):  # box off, on
                    for _ in range(2):  # info line on, off
                        Show("i")
                    Show("x")
                Show("b")
            Show("m")
        for _ in range(3):
            Show("e")
        Show("d")
    # The largest window with the block and the box, each style, the camera as near and as far
    # as a zoom drag takes it: the rasteriser's bins reach their largest here.
    inputs.Resize(1000, 800)
    Show("b")
    Show("x")
    for _ in STYLES:
        for y in [0, 799]:
            demo.Move(500, 400)
            demo_session.Xdotool("mousedown", 2)
            demo.Move(500, y)
            time.sleep(0.3)
            demo.Move(500, 400)
            demo_session.Xdotool("mouseup", 2)
        Show("m")
    Show("b")
    Show("x")
    for size in [(1, 1), (37, 500), inputs.size]:
        inputs.Resize(*size)
        time.sleep(0.3)
    for _ in range(2):
        inputs.Menu()
        while inputs.pending:
            inputs.Step()
    inputs.BackToStart()
    inputs.counts.clear()


def AddPreload(env, library):
    env["LD_PRELOAD"] = ":".join(filter(None, [os.path.realpath(library), env.get("LD_PRELOAD")]))


class HeapProbe:
    """The heap_probe library preloaded into the demo: live heap bytes, and a trim on request."""

    def __init__(self, library, directory, env):
        self.path = os.path.join(directory, f"heap_probe_{os.getpid()}.txt")
        AddPreload(env, library)
        env["HEAP_PROBE_FILE"] = self.path

    def LiveKiB(self):
        try:
            with open(self.path) as f:
                return int(f.read()) // 1024
        except (OSError, ValueError):
            return None

    def Trim(self, timeout=15.0):
        """Has the demo hand malloc's free pages back; True once it has."""
        request = self.path + ".trim"
        open(request, "w").close()
        deadline = time.monotonic() + timeout
        while os.path.exists(request):
            if time.monotonic() > deadline:
                os.remove(request)
                return False
            time.sleep(0.01)
        return True

    def Remove(self):
        for path in [self.path, self.path + ".trim", self.path + ".tmp"]:
            if os.path.exists(path): os.remove(path)


def TakeSample(demo, t, probe, by_mapping):
    """The demo's memory now: resident KiB, and with the probe live heap KiB and resident KiB
    once malloc's free pages are back with the system; None once the demo has ended."""
    resident = demo.ResidentKiB()
    if resident is None: return None
    sample = {"time": t, "resident": resident}
    if by_mapping: sample["kinds"] = demo.ResidentByKind()
    if probe:
        sample["live"] = probe.LiveKiB()
        sample["trimmed"] = demo.ResidentKiB() if probe.Trim() else None
    return sample


def Usable(sample, probe):
    """A sample the bound may be judged on: with the probe, only one taken after its trim."""
    return not probe or sample.get("trimmed") is not None


def Ends(samples, baseline_at, probe):
    """The samples the growth is measured between: the first four usable ones from baseline_at
    and the last four, which must come after them; None for either end that is short of four."""
    usable = [s for s in samples if s["time"] >= baseline_at and Usable(s, probe)]
    base = usable[:SAMPLES_PER_END]
    end = usable[SAMPLES_PER_END:][-SAMPLES_PER_END:]
    return (base if len(base) == SAMPLES_PER_END else None,
            end if len(end) == SAMPLES_PER_END else None)


def Judged(sample):
    """The figure the bound applies to: the resident size once malloc has handed back its free
    pages where the probe was asked for that, else the resident size as it stands."""
    return sample["trimmed"] if sample.get("trimmed") is not None else sample["resident"]


def MarkdownTable(samples, baseline_at, base):
    trimmed = any("trimmed" in s for s in samples)
    live = any("live" in s for s in samples)
    columns = ["time (s)", "resident (KiB)"] + (["resident after trim (KiB)"] if trimmed else []) \
        + ["change from the baseline (KiB)"] + (["live heap (KiB)"] if live else [])
    rows = ["| " + " | ".join(columns) + " |", "|" + "---:|" * len(columns)]
    for s in samples:
        cells = [f"{s['time']:.0f}", str(s["resident"])]
        if trimmed: cells.append(str(s["trimmed"]) if s.get("trimmed") is not None else "")
        cells.append(f"{Judged(s) - base:+d}" if s["time"] >= baseline_at else "")
        if live: cells.append(str(s.get("live") if s.get("live") is not None else ""))
        rows.append("| " + " | ".join(cells) + " |")
    return "\n".join(rows)


def MappingTable(base, end):
    """Resident KiB by kind of mapping at the baseline and at the end, largest change first."""
    b, e = base.get("kinds") or {}, end.get("kinds") or {}
    rows = ["| mapping | baseline (KiB) | end (KiB) | change (KiB) |", "|---|---:|---:|---:|"]
    for name in sorted(set(b) | set(e), key=lambda n: -abs(e.get(n, 0) - b.get(n, 0))):
        change = e.get(name, 0) - b.get(name, 0)
        if change or b.get(name, 0) >= 1024:
            rows.append(f"| {name} | {b.get(name, 0)} | {e.get(name, 0)} | {change:+d} |")
    return "\n".join(rows)


def MemoryVerdict(samples, baseline_at, probe, max_growth_kib, report_only, elapsed):
    """The bound applied to a memory curve: (base, end, growth, what was measured, failures)."""
    # Even in one state single samples move by a megabyte (large blocks the driver holds for a
    # while), so both ends of the comparison take the lowest of four samples: a leak lifts the
    # floor, a block held for a moment does not.
    failures = []
    window, last = Ends(samples, baseline_at, probe)
    base = min(window, key=Judged) if window else None
    end = min(last, key=Judged) if last else None
    untrimmed = sum(1 for s in samples if not Usable(s, probe))
    growth = None
    measure = "resident memory once malloc's free pages are returned" \
        if any("trimmed" in s for s in samples) else "resident memory"
    if base is None or end is None:
        failures.append(f"too few memory samples: {len(samples)} in {elapsed:.0f} s "
                        f"({untrimmed} without the heap probe's trim), not {SAMPLES_PER_END} "
                        f"from {baseline_at:.0f} s and {SAMPLES_PER_END} after them")
    else:
        growth = Judged(end) - Judged(base)
        if growth >= max_growth_kib and not report_only:
            failures.append(f"{measure} grew by {growth} KiB after {base['time']:.0f} s "
                            f"(limit {max_growth_kib} KiB)")
    return base, end, growth, measure, failures


def JudgeRecorded(path, baseline_at, max_growth_kib):
    """The bound on a curve that --report recorded (its .json): the judgement without a demo."""
    with open(path) as f:
        samples = json.load(f)
    # A recorded curve had the heap probe when its samples carry the trimmed size.
    probe = any("trimmed" in s for s in samples)
    elapsed = samples[-1]["time"] if samples else 0.0
    base, end, growth, measure, failures = MemoryVerdict(samples, baseline_at, probe,
                                                         max_growth_kib, False, elapsed)
    print(f"soak: {len(samples)} recorded samples from {path}: {measure} at the baseline "
          f"{Judged(base) if base else '?'} KiB, at the end {Judged(end) if end else '?'} KiB, "
          f"growth {growth} KiB (limit {max_growth_kib})")
    for line in failures:
        print("FAIL " + line)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--engine", help="the demo's executable")
    parser.add_argument("--judge", metavar="SAMPLES.json",
                        help="no demo: judge a curve that --report recorded, by the same bound")
    parser.add_argument("--duration", type=float, default=600, help="seconds of random input")
    parser.add_argument("--rate", type=float, default=20, help="input events per second")
    parser.add_argument("--sample-every", type=float, default=10, help="seconds between samples")
    parser.add_argument("--baseline-at", type=float, default=60,
                        help="growth is measured from the lowest of four samples from this time")
    parser.add_argument("--max-growth-kib", type=int, default=2048)
    parser.add_argument("--gl-error-check", action="store_true",
                        help="run the demo with --check-gl: require zero GL errors")
    parser.add_argument("--memory-report-only", action="store_true",
                        help="report the memory curve without judging it (sanitizer builds, "
                             "whose allocator keeps freed memory in quarantine)")
    parser.add_argument("--warm-up", action="store_true",
                        help="visit every drawing state before the random input starts")
    parser.add_argument("--heap-probe", help="the heap_probe library built beside the tests: "
                                               "sample live heap bytes, and judge the resident "
                                               "size once malloc has handed back its free pages")
    parser.add_argument("--by-mapping", action="store_true",
                        help="also break every sample down by kind of mapping (/proc/PID/smaps) "
                             "and report what grew")
    parser.add_argument("--preload", action="append", default=[],
                        help="a library to preload into the demo (the soak's own leak test)")
    parser.add_argument("--time-limit", type=float, default=None,
                        help="seconds the whole run may take (less than a test's timeout): the "
                             "input goes on past --duration until each end has its samples, "
                             "and stops in time for Esc")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--report", help="write the memory table and figures here (Markdown)")
    args = parser.parse_args()
    if args.judge:
        return JudgeRecorded(args.judge, args.baseline_at, args.max_growth_kib)
    if not args.engine:
        parser.error("--engine is needed, unless --judge is given")

    began = time.monotonic()
    # The input stops here at the latest, whatever the samples.
    stop_by = began + args.time_limit - ENDING_SECONDS if args.time_limit else float("inf")
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    engine = os.path.realpath(args.engine)
    lists = demo_session.DemoLists(engine)
    TABLE_KEYS[:], MENU_KEYS[:], STYLES[:] = lists.keys, lists.menu_keys, lists.styles
    KEY_STATE["m"] = ("style", len(STYLES))
    size = (800, 500)
    failures = []
    samples = []
    with demo_session.PrivateDisplay():
        env = dict(os.environ)
        for library in args.preload:
            AddPreload(env, library)
        probe = None
        if args.heap_probe:
            probe = HeapProbe(args.heap_probe,
                              os.path.abspath(os.path.dirname(args.report or ".") or "."), env)
        argv = [engine] + (["--check-gl"] if args.gl_error_check else [])
        demo = demo_session.DemoProcess.Start(argv, cwd=os.path.dirname(engine), env=env)
        try:
            inputs = RandomInput(demo, rng, size)
            if args.warm_up: WarmUp(demo, inputs)
            start = time.monotonic()
            next_sample = start
            tick = 1.0 / args.rate
            next_event = start
            events = 0
            try:
                while True:
                    now = time.monotonic()
                    if now >= next_sample:
                        # Like with like: the rendering style and the window's size change the
                        # memory in use by megabytes, so every sample is taken in start-up's
                        # state and size, after the gesture under way has ended.
                        inputs.BackToStart()
                        time.sleep(0.5)
                        sample = TakeSample(demo, now - start, probe, args.by_mapping)
                        if sample is None: break
                        samples.append(sample)
                        next_sample += args.sample_every
                        next_event = time.monotonic()
                    if now - start >= args.duration and \
                            all(Ends(samples, args.baseline_at, probe)):
                        break
                    if now >= stop_by: break
                    if not demo.Alive(): break
                    inputs.Step()
                    events += 1
                    next_event += tick
                    time.sleep(max(0.0, next_event - time.monotonic()))
            except RuntimeError as error:
                # Input the demo could no longer take (its window gone): say so, and show
                # its console below, where a crash report would be.
                failures.append(f"input failed: {error}")
                # A demo whose window is gone may take a while to end: its status tells why.
                with contextlib.suppress(subprocess.TimeoutExpired):
                    demo.proc.wait(10)
            elapsed = time.monotonic() - start
            alive = demo.Alive()
            if not alive:
                failures.append(f"the demo ended after {elapsed:.0f} s with status "
                                f"{demo.proc.returncode}")
            elif not failures:
                # Finish any gesture, come back to the state of every sample and settle.
                inputs.BackToStart()
                time.sleep(2)
                sample = TakeSample(demo, time.monotonic() - start, probe, args.by_mapping)
                if sample: samples.append(sample)
                quit_seconds = 120 if not args.time_limit else \
                    max(20, began + args.time_limit - 5 - time.monotonic())
                status = demo.Quit(timeout=quit_seconds)
                if status != 0:
                    failures.append(f"Esc ended the demo with status {status}, not 0")
        finally:
            demo.Kill()
            if probe: probe.Remove()
    output = demo.Output()

    base, end, growth, measure, memory_failures = MemoryVerdict(
        samples, args.baseline_at, probe, args.max_growth_kib, args.memory_report_only, elapsed)
    failures += memory_failures
    untrimmed = sum(1 for s in samples if not Usable(s, probe))
    frames = sum(int(m.group(1)) for m in map(demo_session.FPS_LINE.search, output) if m)
    gl_errors = sum(1 for line in output if GL_ERROR_LINE.search(line))
    if args.gl_error_check:
        if gl_errors:
            failures.append(f"{gl_errors} GL errors")

    def Figure(sample):
        return f"{Judged(sample)} KiB" if sample else "?"
    raw = ""
    if base and end and "trimmed" in end:
        raw = (f"; as it stands, resident memory went from {base['resident']} to "
               f"{end['resident']} KiB ({end['resident'] - base['resident']:+d})")
    figures = [f"seed {seed}, {events} events in {elapsed:.0f} s "
               f"({events / max(elapsed, 1e-9):.1f} per second)",
               "events: " + ", ".join(f"{k} {v}" for k, v in sorted(inputs.counts.items())),
               f"{measure}: first sample {Figure(samples[0] if samples else None)}, baseline "
               f"{Figure(base)} (lowest of {SAMPLES_PER_END} from {args.baseline_at:.0f} s), end "
               f"{Figure(end)} (lowest of the last {SAMPLES_PER_END}), growth {growth} KiB "
               f"(limit {args.max_growth_kib}), peak after the baseline "
               f"{max((Judged(s) for s in samples if s['time'] >= args.baseline_at), default='?')}"
               f" KiB" + raw,
               f"samples: {len(samples)}, {untrimmed} of them without the heap probe's trim",
               f"frames drawn: at least {frames} (the demo's five-second reports)",
               f"GL errors: {gl_errors}" + ("" if args.gl_error_check else
                                            " (not checked: no --gl-error-check)")]
    table = MarkdownTable(samples, args.baseline_at,
                          Judged(base) if base else (Judged(samples[0]) if samples else 0))
    if args.by_mapping and base is not None and end is not None:
        table += "\n\n" + MappingTable(base, end)
    print("soak: " + "\n  ".join(figures))
    print(table)
    if args.report:
        with open(args.report, "w") as f:
            f.write("\n".join("- " + line for line in figures) + "\n\n" + table + "\n")
        with open(args.report + ".json", "w") as f:
            json.dump(samples, f, indent=1)
    for line in failures:
        print("FAIL " + line)
    if failures:
        print("---- the demo's console ----\n" + "\n".join(output[-40:]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
