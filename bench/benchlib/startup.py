"""The start-up part: exec to the first buffer swap of the demo and of bench/ceiling, with
the phases on the way (bench/startup_stamp.cpp)."""
import os
import re
import subprocess
import time
from pathlib import Path

from .common import log, median
from .decoding import sgi_size

STARTUP_MAX_RATIO = 1.25     # the demo's exec to first swap / bench/ceiling's, same run


# The programs timed, interleaved: the bare window, the demo, and the demo without its info
# line, whose first text costs the driver a shader of its own.
STARTUP_PROGRAMS = {"ceiling": ["bench/ceiling"], "engine": ["engine"],
                    "engine_no_info": ["engine", "--no-info"]}


def bench_startup(build, work, quick):
    runs = 5 if quick else 21
    log(f"== start-up: exec to the first swap, {runs} runs each, interleaved with the ceiling")
    shim = build / "bench/libstartup_stamp.so"
    env = dict(os.environ, LD_PRELOAD=str(shim))
    times = {name: [] for name in STARTUP_PROGRAMS}
    phases = {name: {} for name in STARTUP_PROGRAMS}
    names = list(STARTUP_PROGRAMS)
    for i in range(runs):
        order = names[i % len(names):] + names[:i % len(names)]
        for name in order:
            argv = STARTUP_PROGRAMS[name]
            start = time.monotonic_ns()
            done = subprocess.run([str(build / argv[0])] + argv[1:], cwd=build, env=env,
                                  capture_output=True, text=True, timeout=30)
            stamp = re.search(r"first-swap (\d+) (\d+)", done.stderr)
            if not stamp:
                raise RuntimeError(f"{name} did not reach its first swap: {done.stderr.strip()}")
            times[name].append((int(stamp.group(2)) - start) / 1e6)
            phases[name].setdefault("swap called", []).append((int(stamp.group(1)) - start) / 1e6)
            for phase, ns in re.findall(r"(\w+)=(\d+)", done.stderr):
                phases[name].setdefault(phase, []).append((int(ns) - start) / 1e6)
    texture = "/usr/local/share/quillworks/reflect.rgb"
    if not Path(texture).exists():
        texture = str(build / "reflect.rgb")
    x, y, z = sgi_size(texture)
    result = {**{f"{name}_ms": median(t) for name, t in times.items()}, "runs": runs,
              "texture": texture, "texture_size": f"{x} x {y}, {z} channels",
              "phases": {n: {p: median(v) for p, v in ph.items()} for n, ph in phases.items()}}
    log(f"   engine {result['engine_ms']:.1f} ms, ceiling {result['ceiling_ms']:.1f} ms, "
        f"engine --no-info {result['engine_no_info_ms']:.1f} ms "
        f"(texture {texture}: {result['texture_size']})")
    return result


