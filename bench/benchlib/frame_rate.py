"""The frame-rate part: the real demo driven by its own keys (through the reliability tests'
DemoProcess), interleaved with bench/ceiling."""
import re
import sys
import time

from .common import MODELS, MODES, ROOT, STYLES, log, median

sys.path.insert(0, str(ROOT / "tests/reliability"))
from demo_session import WINDOW_TITLE, DemoLists, DemoProcess  # noqa: E402

REPORT = re.compile(r"(\d+) frames in +([\d.]+) seconds = +([\d.]+) FPS")


class Program:
    """A windowed program of ours whose console reports are read in turn as they come."""

    def __init__(self, argv, cwd):
        self.demo = DemoProcess.Start(argv, cwd=cwd, window_timeout=30)
        self.seen = 0  # console lines already looked at

    def next_report(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = self.demo.Output()
            for line in lines[self.seen:]:
                self.seen += 1
                m = REPORT.search(line)
                if m:
                    return float(m.group(3))
            if not self.demo.Alive():
                raise RuntimeError("the program ended before its next report")
            time.sleep(0.05)
        raise RuntimeError(f"no report within {timeout} s")

    def keys(self, keys):
        for key in keys:
            self.demo.Key(key)

    def close(self):
        # Esc runs the Exit command: a clean exit also proves the keys reached the program.
        status = self.demo.Quit(timeout=15)
        if status is None:
            self.demo.Kill()
            raise RuntimeError("the program did not take the Esc key: keys are not delivered")
        if status != 0:
            raise RuntimeError(f"the program ended with status {status}")


def keys_between(old, new, styles):
    """Keys that take the demo from state old to new: (model, style, mode, block). styles is the
    demo's own list of style names, in the order its style key steps through them."""
    keys = ["e"] * ((MODELS.index(new[0]) - MODELS.index(old[0])) % len(MODELS))
    keys += ["m"] * ((styles.index(new[1]) - styles.index(old[1])) % len(styles))
    keys += ["d"] if old[2] != new[2] else []
    keys += ["b"] if old[3] != new[3] else []
    return keys


def snake(model, reverse):
    """The eight cases of a model, each one key change from the one before."""
    cases = []
    for si, style in enumerate(STYLES):
        modes = MODES if si % 2 == 0 else MODES[::-1]
        for mi, mode in enumerate(modes):
            blocks = [False, True] if (si * 2 + mi) % 2 == 0 else [True, False]
            cases += [(model, style, mode, b) for b in blocks]
    return cases[::-1] if reverse else cases


def ceiling_sample(build, samples):
    prog = Program([str(build / "bench/ceiling")], build)
    prog.next_report()  # includes start-up
    values = [prog.next_report() for _ in range(samples)]
    prog.close()
    return values


def bench_frame_rate(build, quick, rounds):
    rounds = 1 if quick else rounds
    models = MODELS[:1] if quick else MODELS
    log(f"== frame rate: {WINDOW_TITLE} at 800 x 500 under this display, {rounds} round(s), "
        "interleaved with the ceiling")
    fps = {}
    ceiling = []
    styles = DemoLists(str(build / "engine")).styles
    for r in range(rounds):
        for model in models:
            ceiling += ceiling_sample(build, 1)
            prog = Program([str(build / "engine")], build)
            state = ("V-6", styles[0], "immediate", False)
            for case in snake(model, reverse=r % 2 == 1):
                prog.keys(keys_between(state, case, styles))
                state = case
                prog.next_report()  # mixes the previous case (or start-up) with this one
                fps.setdefault(case, []).append(prog.next_report())
                log(f"   round {r + 1} {case[0]:8s} {case[1]:10s} {case[2]:9s} block "
                    f"{'on ' if case[3] else 'off'} {fps[case][-1]:7.1f} FPS")
            prog.close()
    ceiling += ceiling_sample(build, 1)
    result = {"ceiling_fps": median(ceiling), "ceiling_samples": ceiling, "cases": {}}
    log(f"   ceiling {result['ceiling_fps']:.1f} FPS (samples {', '.join(f'{c:.0f}' for c in ceiling)})")
    for case, values in fps.items():
        result["cases"][case] = {"fps": median(values), "samples": values}
    return result


