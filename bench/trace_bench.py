#!/usr/bin/python3
"""What gl_debug costs, side by side in one run, written into BENCHMARKS.md (section tracing).

- Tracing: the demo drawing 200 frames with --trace FILE, beside the same 200 frames under
  `apitrace trace`, with --check-gl and with none of them; fresh processes, interleaved in
  random order, medians of wall and CPU time (the process and its children). Target: the trace
  at most half of apitrace's wall time.
- Footprint: stripped PIE programs that bind (footprint_binding) and that bind and set the
  trace hook (footprint_gl_debug), beside the empty one; the binding's program against the
  figure of the last full run (bench/last-run.json), made before gl_debug existed.
- Bind time: the first BindGLEntryPoints of a process in bind_bench, which does not link
  gl_debug, and in debug_bench, which does, with the first SetGLCallHook after it.
- A call: a million glColor3f direct, through gl_debug's wrapper with a hook that hears of
  errors only (--check-gl's checks), with one that formats every call, and through glbinding's
  wrappers with no callback and with an after-callback calling glGetError (call_bench, whose
  ways take turns in one run). Target: the errors-only hook at most 1.5 times glbinding's
  wrappers with no callback.

Needs an X display (bench/run-all.sh gives one) and apitrace (tools/install-deps.sh test).

Usage: trace_bench.py [--build DIR] [--rounds N] [--no-markdown]
"""
import argparse
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib.common import ROOT, log  # noqa: E402
from benchlib.footprint import elf_sections  # noqa: E402

FRAMES = 200
SECTION = "tracing"


def timed(argv, cwd):
    """Wall and CPU seconds (user + system, children included) of one run."""
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - t0
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if status != 0:
        raise RuntimeError(f"{' '.join(argv)}: status {status}: {err}")
    return wall, usage.ru_utime + usage.ru_stime


def bench_tracing(build, work, rounds):
    engine = str(build / "engine")
    shutil.copy(build / "reflect.rgb", work)
    frames = [engine, "--frames", str(FRAMES), "--step", "5"]
    ours_file, record = work / "frames.txt", work / "frames.trace"
    runs = {
        "plain": frames,
        "trace": frames + ["--trace", str(ours_file)],
        "check": frames + ["--check-gl"],
        "apitrace": ["apitrace", "trace", "--output", str(record)] + frames,
    }
    wall = {k: [] for k in runs}
    cpu = {k: [] for k in runs}
    sizes = {}
    for _ in range(rounds):
        order = list(runs)
        random.shuffle(order)
        for what in order:
            for f in (ours_file, record):
                if f.exists():
                    f.unlink()
            w, c = timed(runs[what], work)
            wall[what].append(w)
            cpu[what].append(c)
            if what == "trace":
                sizes["trace"] = ours_file.stat().st_size
                sizes["calls"] = sum(1 for line in open(ours_file) if not line.startswith("#"))
            elif what == "apitrace":
                sizes["apitrace"] = record.stat().st_size
    result = {"frames": FRAMES, "rounds": rounds, "bytes": sizes,
              "wall_s": {k: statistics.median(v) for k, v in wall.items()},
              "cpu_s": {k: statistics.median(v) for k, v in cpu.items()}}
    for k in runs:
        log(f"   {k:9s} wall {result['wall_s'][k]:6.2f} s, CPU {result['cpu_s'][k]:6.2f} s")
    return result


FOOTPRINT_SECTIONS = [".text", ".rodata", ".data.rel.ro", ".eh_frame", ".rela.dyn"]


def sections(path):
    found = elf_sections(path)
    return {s: found.get(s, 0) for s in FOOTPRINT_SECTIONS}


def bench_footprint(build):
    result = {}
    for name in ("empty", "binding", "gl_debug"):
        path = build / "bench" / f"footprint_{name}"
        result[name] = {"file_bytes": path.stat().st_size, "sections": sections(path)}
    last = ROOT / "bench/last-run.json"
    if last.exists():
        saved = json.loads(last.read_text()).get("footprint", {}).get("programs", {})
        if "binding" in saved:
            result["binding_last_run_bytes"] = saved["binding"]["file_bytes"]
    for name, p in result.items():
        if isinstance(p, dict):
            log(f"   footprint_{name:8s} {p['file_bytes']:8d} bytes")
    return result


def first_calls(argv):
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    return [(float(w), float(c)) for w, c in re.findall(r"cold-us ([\d.]+) cpu-us ([\d.]+)", out)]


def bench_bind(build, rounds):
    """Wall and thread CPU microseconds of the first calls; the CPU time leaves out the waits
    for a core and for the X server, which swamp the wall time on a loaded machine."""
    plain = [str(build / "bench/bind_bench"), "--cold", "bind"]
    debug = [str(build / "bench/debug_bench"), "--cold"]
    times = {k: [] for k in ("bind", "bind_with_gl_debug", "first_hook")}
    for _ in range(rounds):
        for what in random.sample(["plain", "debug"], 2):
            if what == "plain":
                times["bind"].append(first_calls(plain)[0])
            else:
                bind, hook = first_calls(debug)
                times["bind_with_gl_debug"].append(bind)
                times["first_hook"].append(hook)
    result = {"runs": rounds}
    for k, v in times.items():
        result[k + "_us"] = statistics.median(w for w, _ in v)
        result[k + "_cpu_us"] = statistics.median(c for _, c in v)
    log(f"   first bind {result['bind_us']:.0f} us (CPU {result['bind_cpu_us']:.0f}) without "
        f"gl_debug, {result['bind_with_gl_debug_us']:.0f} us (CPU "
        f"{result['bind_with_gl_debug_cpu_us']:.0f}) with it; first hook "
        f"{result['first_hook_us']:.0f} us")
    return result


def bench_calls(build, rounds):
    out = subprocess.run([str(build / "bench/call_bench"), str(rounds)],
                         check=True, capture_output=True, text=True).stdout
    result = {name: float(ns) for name, ns in re.findall(r"^(\w+) ([\d.]+)$", out, re.M)}
    log("   " + ", ".join(f"{k} {v:.1f} ns" for k, v in result.items()))
    return result


def markdown(res, started, load):
    t, f, b, c = res["tracing"], res["footprint"], res["bind"], res["calls"]
    w, cpu = t["wall_s"], t["cpu_s"]
    holds = w["trace"] <= 0.5 * w["apitrace"]
    per_frame = t["bytes"]["trace"] / t["frames"]
    rows = [
        f"Run of {started} UTC on {os.cpu_count()} cores, load average {load['start']:.1f} at "
        f"the start and {load['end']:.1f} at the end: `bench/trace_bench.py` (medians of "
        f"{t['rounds']} interleaved runs each).",
        "",
        f"{t['frames']} frames of the demo (`engine --frames {t['frames']} --step 5`) under Xvfb:",
        "",
        "| Run | Wall time | CPU time | Written |",
        "|---|---|---|---|",
        f"| plain | {w['plain']:.2f} s | {cpu['plain']:.2f} s | |",
        f"| `--check-gl` | {w['check']:.2f} s | {cpu['check']:.2f} s | |",
        f"| `--trace FILE` | {w['trace']:.2f} s | {cpu['trace']:.2f} s | "
        f"{t['bytes']['trace'] / 1e6:.1f} MB of text ({per_frame / 1e3:.1f} kB a frame), "
        f"{t['bytes']['calls']} calls |",
        f"| `apitrace trace` | {w['apitrace']:.2f} s | {cpu['apitrace']:.2f} s | "
        f"{t['bytes']['apitrace'] / 1e6:.1f} MB, compressed binary |",
        "",
        f"Target, traced frames in at most half of apitrace's time: "
        f"**{'holds' if holds else 'missed'}** ({w['trace']:.2f} s against "
        f"{w['apitrace']:.2f} s, {w['trace'] / w['apitrace']:.2f} of it).",
        "",
        "| Program (stripped PIE) | Bytes | .text | .rodata | .eh_frame | .rela.dyn |",
        "|---|---|---|---|---|---|",
    ]
    for name in ("empty", "binding", "gl_debug"):
        p = f[name]
        s = p["sections"]
        rows.append(f"| footprint_{name} | {p['file_bytes']} | {s['.text']} | {s['.rodata']} | "
                    f"{s['.eh_frame']} | {s['.rela.dyn']} |")
    wrappers = f["gl_debug"]["file_bytes"] - f["binding"]["file_bytes"]
    last = f.get("binding_last_run_bytes")
    rows += [
        "",
        f"The wrappers, their tables and the trace writer add {wrappers} bytes to a program "
        f"that sets the hook. A program that does not link gl_debug is the binding's "
        f"program: {f['binding']['file_bytes']} bytes"
        + (f", {last} in the last full run, before gl_debug existed." if last else "."),
        "",
        f"First call in a process ({b['runs']} fresh processes each, interleaved; wall time, "
        f"and in brackets the calling thread's CPU time): BindGLEntryPoints "
        f"{b['bind_us']:.0f} us ({b['bind_cpu_us']:.0f} us) in bind_bench, which does not "
        f"link gl_debug, and {b['bind_with_gl_debug_us']:.0f} us "
        f"({b['bind_with_gl_debug_cpu_us']:.0f} us) in debug_bench, which does; the first "
        f"SetGLCallHook after it {b['first_hook_us']:.0f} us ({b['first_hook_cpu_us']:.0f} us)."
        + (f" The last full run measured bind_bench's first binding at "
           f"{b['last_run_us']:.0f} us ({b['last_run_cpu_us']:.0f} us) on a quieter machine."
           if "last_run_us" in b else ""),
        "",
        f"A million glColor3f, nanoseconds a call: {c['direct']:.1f} direct, "
        f"{c['gl_debug_errors_only']:.1f} through gl_debug with a hook that hears of errors "
        f"only (a glGetError before and after each call, as `--check-gl` makes them), "
        f"{c['gl_debug_formatted']:.0f} with a hook that formats every call"
        + (f"; {c['glbinding_no_callback']:.1f} through glbinding's wrappers with no callback "
           f"and {c['glbinding_after_glGetError']:.0f} with an after-callback calling "
           f"glGetError. Target, the errors-only hook at most 1.5 times glbinding's wrappers: "
           f"**{'holds' if c['gl_debug_errors_only'] <= 1.5 * c['glbinding_no_callback'] else 'missed'}**"
           f" ({c['gl_debug_errors_only'] / c['glbinding_no_callback']:.2f} of it)."
           if "glbinding_no_callback" in c else
           " (glbinding is not installed: tools/install-deps.sh bench)."),
    ]
    return "\n".join(rows), holds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--no-markdown", action="store_true",
                        help="print the section instead of writing it into BENCHMARKS.md")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    started = time.strftime("%Y-%m-%d %H:%M", time.gmtime())
    load = {"start": os.getloadavg()[0]}
    shm = Path("/dev/shm") if Path("/dev/shm").is_dir() else None
    work = Path(tempfile.mkdtemp(prefix="trace-bench-", dir=shm))
    res = {}
    try:
        log("== tracing: 200 frames plain, with --trace, under apitrace trace")
        res["tracing"] = bench_tracing(build, work, args.rounds)
        log("== footprint and bind time with and without gl_debug; one call")
        res["footprint"] = bench_footprint(build)
        res["bind"] = bench_bind(build, 4 * args.rounds + 1)
        last = ROOT / "bench/last-run.json"
        if last.exists():
            saved = json.loads(last.read_text()).get("binding", {})
            if "cold_bind_us" in saved:
                res["bind"]["last_run_us"] = saved["cold_bind_us"]
                res["bind"]["last_run_cpu_us"] = saved["cold_bind_cpu_us"]
        res["calls"] = bench_calls(build, 4 * args.rounds + 1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load["end"] = os.getloadavg()[0]
    body, holds = markdown(res, started, load)
    log(f"   {'holds ' if holds else 'missed'}  traced frames no slower than under apitrace")
    if args.no_markdown:
        print(body)
        return 0
    (ROOT / "bench/tracing-last-run.json").write_text(
        json.dumps(dict(res, started=started, load=load), indent=1) + "\n")
    md = ROOT / "BENCHMARKS.md"
    text = md.read_text()
    pattern = re.compile(rf"(<!-- bench:{SECTION} -->\n)(?:.*?\n)?(<!-- /bench:{SECTION} -->)", re.S)
    if not pattern.search(text):
        raise RuntimeError(f"{md} has no markers for {SECTION}")
    md.write_text(pattern.sub(lambda m: m.group(1) + body + "\n" + m.group(2), text))
    log("wrote the tracing section of BENCHMARKS.md and bench/tracing-last-run.json")
    return 0


if __name__ == "__main__":
    sys.exit(main())
