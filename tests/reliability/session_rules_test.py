#!/usr/bin/env python3
"""The rules the soak and memcheck drivers keep on a loaded machine, without a demo: which samples
the soak judges (and when it must wait for more), its bound on memory curves it recorded, and
which hung xdotool calls are made again."""

import copy
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_session  # noqa: E402
import soak_demo  # noqa: E402


def Samples(times, untrimmed=()):
    return [{"time": t, "resident": 1000 + t, "trimmed": None if t in untrimmed else 900 + t}
            for t in times]


class EndsTest(unittest.TestCase):
    def test_cases(self):
        # (samples' times, the ones without a trim, baseline, probe, base times, end times)
        cases = [
            ("quiet machine", range(0, 65, 5), (), 20, True, [20, 25, 30, 35], [45, 50, 55, 60]),
            ("the ends may not share a sample", range(5, 35, 5), (), 5, True, [5, 10, 15, 20], None),
            ("too few after the baseline", [0, 10, 20, 40], (), 20, True, None, None),
            ("a sample without its trim is not used", range(20, 65, 5), (25, 55), 20, True,
             [20, 30, 35, 40], None),
            ("without the probe every sample counts", range(20, 60, 5), (25,), 20, False,
             [20, 25, 30, 35], [40, 45, 50, 55]),
        ]
        for name, times, untrimmed, baseline, probe, want_base, want_end in cases:
            with self.subTest(name):
                base, end = soak_demo.Ends(Samples(times, untrimmed), baseline, probe)
                self.assertEqual([s["time"] for s in base] if base else None, want_base)
                self.assertEqual([s["time"] for s in end] if end else None, want_end)


HERE = os.path.dirname(os.path.abspath(__file__))


def Curve(name):
    with open(os.path.join(HERE, name)) as f:
        return json.load(f)


class MemoryVerdictTest(unittest.TestCase):
    """Curves the soak recorded (--report's .json) on this project's demo: one minute of random
    input (soak_60s_curve.json, the CI run's), and the demo with frame_leak.cpp preloaded, 64 KiB
    lost a frame (frame_leak_curve.json, made by the CI run's command with --preload
    libframe_leak.so --duration 30 --baseline-at 5). The soak must fail the leak, pass the flat
    curve, and keep passing it when one large block is held at a sample."""

    def Verdict(self, samples, baseline):
        base, end, growth, _, failures = soak_demo.MemoryVerdict(
            samples, baseline, True, 2048, False, samples[-1]["time"])
        return growth, failures

    def test_recorded_curves(self):
        flat = Curve("soak_60s_curve.json")
        spike = copy.deepcopy(flat)
        spike[-2]["trimmed"] += 10240  # a block the driver holds for a moment
        grown = copy.deepcopy(flat)
        for s in grown[-4:]:
            s["trimmed"] += 3072  # a lasting growth past the 2 MiB bound
        cases = [
            ("a frame leak", Curve("frame_leak_curve.json"), 5, "grew by"),
            ("a minute of random input", flat, 20, None),
            ("one sample lifted by a held block", spike, 20, None),
            ("the last four samples lifted", grown, 20, "grew by 3"),
            ("too few samples for both ends", flat[:7], 20, "too few memory samples"),
        ]
        for name, samples, baseline, failure in cases:
            with self.subTest(name):
                growth, failures = self.Verdict(samples, baseline)
                if failure is None:
                    self.assertEqual(failures, [])
                else:
                    self.assertEqual(len(failures), 1, failures)
                    self.assertIn(failure, failures[0])

    def test_judging_a_recorded_file_fails_the_leak(self):
        run = subprocess.run([sys.executable, os.path.join(HERE, "soak_demo.py"), "--judge",
                              os.path.join(HERE, "frame_leak_curve.json"), "--baseline-at", "5"],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertRegex(run.stdout, r"FAIL resident memory [^\n]* grew by \d+ KiB after 5 s")


class XdotoolTest(unittest.TestCase):
    """An xdotool on PATH that hangs on its first call and answers the next ones."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.calls = os.path.join(self.dir.name, "calls")
        fake = os.path.join(self.dir.name, "xdotool")
        with open(fake, "w") as f:
            f.write(f"#!/bin/sh\necho \"$*\" >> {self.calls}\n"
                    f"[ \"$(wc -l < {self.calls})\" -gt 1 ] || exec sleep 600\necho answered\n")
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
        self.saved = os.environ["PATH"], demo_session.XDOTOOL_SECONDS
        os.environ["PATH"] = self.dir.name + os.pathsep + os.environ["PATH"]
        demo_session.XDOTOOL_SECONDS = 1

    def tearDown(self):
        os.environ["PATH"], demo_session.XDOTOOL_SECONDS = self.saved
        self.dir.cleanup()

    def Calls(self):
        with open(self.calls) as f:
            return f.read().splitlines()

    def test_a_hung_move_is_made_again(self):
        self.assertEqual(demo_session.Xdotool("mousemove", "--window", 7, 10, 20), "answered\n")
        self.assertEqual(self.Calls(), ["mousemove --window 7 10 20"] * 2)

    def test_a_hung_key_is_not_pressed_twice(self):
        with self.assertRaisesRegex(RuntimeError, r"^xdotool key a: no answer in 1 s$"):
            demo_session.Xdotool("key", "a")
        self.assertEqual(self.Calls(), ["key a"])


if __name__ == "__main__":
    unittest.main()
