"""The frame-cost part: DrawScene's own CPU time with every GL slot doing nothing."""
import re

from .common import MODELS, log, run_gbench

CPU_MAX_FRACTION = 0.10      # own CPU time of a frame / frame time, immediate mode


def bench_frame_cost(build, quick):
    log("== frame cost: DrawScene with do-nothing GL")
    medians, _ = run_gbench(build / "bench/frame_bench", 5 if quick else 15, 0.05 if quick else 0.1)
    cost = {}
    for name, m in medians.items():
        match = re.match(r"BM_ComposeFrame/model:(\d)/block:(\d)", name)
        if match:
            cost[(MODELS[int(match.group(1))], match.group(2) == "1")] = m["us"]
    slot_ns = medians["BM_SlotCall"]["us"] * 1e3
    for (model, block), us in sorted(cost.items()):
        log(f"   {model:8s} block {'on ' if block else 'off'} {us:7.1f} us")
    log(f"   one call through a slot: {slot_ns:.1f} ns")
    return {"cost_us": cost, "slot_call_ns": slot_ns}

