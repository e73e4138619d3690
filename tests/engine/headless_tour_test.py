"""The headless run of run.sh on the engine built here: tools/screenshot-run.sh under the
project's Xvfb helper, with the caller's display taken away so that the helper starts a private
server, as on a machine without one.

    headless_tour_test.py ENGINE WORK_DIR

It checks what a newcomer sees: nothing but the demo's console reports and where the pictures
are, the pictures at the window's size, and the keys reaching the demo. A stand-in engine that
ends before its window shows the failure: a one-line reason and no pictures left behind.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
WINDOW = (800, 500)
OTHER_TILES = ["inline-4", "boxer-6", "block-and-box"]  # after one tile per rendering style
SHEET_COLUMNS, SHEET_BORDER = 3, 6
BOX_WALL = bytes((102, 102, 153))   # the reference box's walls, drawn unlit
ALLOWED = [re.compile(r"\d+ frames in +[\d.]+ seconds = +[\d.]+ FPS"),
           re.compile(r"Pictures saved: .*/engine\.png \(the demo as it opens\) and"),
           re.compile(r" +.*/engine-tour\.png \(its engines and styles, from .*\)")]

failures = []


def Check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def RunHeadless(engine, out):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XAUTHORITY")}
    result = subprocess.run([ROOT / "tools/with-display.sh", ROOT / "tools/screenshot-run.sh",
                             out, engine], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=240)
    print(f"---- screenshot-run.sh {engine} (status {result.returncode}) ----")
    print(result.stdout, end="")
    return result.returncode, result.stdout.splitlines()


def Size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    return tuple(int(v) for v in out.split())


def CountPixels(path, rgb):
    raw = subprocess.run(["stream", "-map", "rgb", "-storage-type", "char", path, "-"],
                         stdout=subprocess.PIPE, check=True).stdout
    return sum(1 for i in range(0, len(raw), 3) if raw[i:i + 3] == rgb)


def TestDemoThatEndsEarly(work):
    out = work / "ends-early"
    out.mkdir()
    stand_in = work / "ends-early-engine"
    # It lists its styles as the demo does, and ends as it starts.
    stand_in.write_text("#!/bin/sh\n[ \"$1\" = --list-styles ] && printf 'solid\\tlit solid\\n' "
                        "&& exit 0\nexit 3\n")
    stand_in.chmod(0o755)
    status, lines = RunHeadless(stand_in, out)
    Check(status != 0, "a demo that ends before its window: the script still succeeded")
    Check(any("the demo ended with status 3 before its window appeared" in l for l in lines),
          "a demo that ends before its window: the reason is not given")
    Check(not any(out.iterdir()), f"a failed run left {sorted(p.name for p in out.iterdir())}")


def TestTour(engine, work):
    out = work / "tour"
    out.mkdir()
    status, lines = RunHeadless(engine, out)
    Check(status == 0, f"screenshot-run.sh ended with status {status}")
    for line in lines:
        Check(any(a.fullmatch(line) for a in ALLOWED), f"unexpected output line: {line!r}")
    Check(any(ALLOWED[0].fullmatch(l) for l in lines), "no console report from the demo")
    Check(sorted(p.name for p in out.iterdir()) == ["engine-tour", "engine-tour.png", "engine.png"],
          f"pictures left: {sorted(p.name for p in out.iterdir())}")
    if status != 0:
        return

    Check(Size(out / "engine.png") == WINDOW, f"engine.png is {Size(out / 'engine.png')}")
    styles = subprocess.run([engine, "--list-styles"], stdout=subprocess.PIPE, text=True,
                            check=True).stdout.splitlines()
    tiles = ["style-" + line.split("\t")[0] for line in styles] + OTHER_TILES
    for tile in tiles:
        size = Size(out / "engine-tour" / f"{tile}.png")
        Check(size == WINDOW, f"tile {tile} is {size}, not the window's {WINDOW}")
    # The tiles at full size side by side, with room under each row for its labels.
    width, height = Size(out / "engine-tour.png")
    Check(width == SHEET_COLUMNS * (WINDOW[0] + 2 * SHEET_BORDER), f"the sheet is {width} wide")
    rows = -(-len(tiles) // SHEET_COLUMNS)
    bare = rows * (WINDOW[1] + 2 * SHEET_BORDER)
    Check(bare < height <= bare + rows * 60, f"the sheet is {height} high: no labels?")

    # The keys reached the demo: b and x brought the box in, which the opening view lacks.
    Check(CountPixels(out / "engine-tour/style-solid.png", BOX_WALL) == 0,
          "the opening view shows the box")
    walls = CountPixels(out / "engine-tour/block-and-box.png", BOX_WALL)
    Check(walls > WINDOW[0] * WINDOW[1] // 10, f"block and box: only {walls} pixels of box wall")


def main():
    engine, work = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    TestDemoThatEndsEarly(work)
    TestTour(engine, work)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
