#!/usr/bin/python3
"""Runs every benchmark of the project in one go and writes the results into BENCHMARKS.md.

The machines are shared and noisy, so every figure is a median, every comparison a ratio of two
medians from the same run, and the programs compared are run interleaved, never one block after
the other. Needs an X display (bench/run-all.sh provides one) and the benchmark packages
(tools/install-deps.sh bench). Run through bench/run-all.sh, which builds first.

Parts (bench/benchlib, one module each): binding and footprint (Google Benchmark, first calls,
section sizes), frame cost (Google Benchmark), decoding (own interleaved loop against
ImageMagick, netpbm and Pillow), start-up (LD_PRELOAD shim at the first swap) and frame rate
(the demo's own `engine --benchmark --json` in a window, run several times); tracing is
bench/trace_bench.py's (gl_debug beside apitrace), which writes its own section;
bench/benchlib/report.py writes the tables, the plot and BENCHMARKS.md. Prints each target with
"holds" or "missed"; exit status 0 when the run completed, whatever the targets say.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from benchlib.binding import bench_binding, binding_tables, binding_targets
from benchlib.common import ROOT, log
from benchlib.decoding import bench_decoding
from benchlib.decoding_report import decoding_targets, decoding_terminal_table
from benchlib.footprint import bench_footprint, footprint_tables, footprint_targets
from benchlib.frame_cost import bench_frame_cost
from benchlib.frame_rate import bench_frame_rate, frame_rate_targets
from benchlib.report import fill_markdown, fmt_case, load_saved, plot, tables, targets
from benchlib.startup import bench_startup


def without_build(argv):
    """The arguments but --build and its value, which name this machine's folders."""
    out, i = [], 0
    while i < len(argv):
        if argv[i] == "--build":
            i += 2
            continue
        if not argv[i].startswith("--build="):
            out.append(argv[i])
        i += 1
    return out


def saved_frame_rate(fr):
    return dict(fr, cases={" / ".join(fmt_case(c)): v for c, v in fr["cases"].items()})


def show(verdicts):
    for name, ok, figure in verdicts:
        log(f"   {'holds ' if ok else 'missed'}  {name}: {figure}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build directory")
    parser.add_argument("--quick", action="store_true",
                        help="a short trial of every part (small images, one model); "
                             "writes nothing into BENCHMARKS.md")
    parser.add_argument("--runs", type=int, default=3,
                        help="frame-rate runs of engine --benchmark, block hidden and shown; "
                             "each adds about 3.5 minutes")
    parser.add_argument("--render", action="store_true",
                        help="no measuring: rewrite BENCHMARKS.md and the plot from bench/last-run.json")
    parser.add_argument("--only", default="", help="comma-separated parts to run (trial runs)")
    parser.add_argument("--sizes", default="",
                        help="comma-separated image sizes for the decoding part (trial runs)")
    args = parser.parse_args()
    if args.sizes and not args.only:
        parser.error("--sizes is for trial runs: give --only too")
    build = Path(args.build).resolve()
    started = time.strftime("%Y-%m-%d %H:%M", time.gmtime())
    t0 = time.monotonic()
    load = {"start": os.getloadavg()[0]}
    parts = set(args.only.split(",")) if args.only else None

    def wanted(name):
        return parts is None or name in parts

    if args.render:
        saved = json.loads((ROOT / "bench/last-run.json").read_text())
        res = load_saved(saved)
        plot(res, ROOT / "bench/benchmarks.png")
        fill_markdown(ROOT / "BENCHMARKS.md", tables(res), targets(res), saved["command"],
                      saved["started"], saved["duration_s"], saved["load"])
        show(targets(res))
        return 0
    shm = Path("/dev/shm") if Path("/dev/shm").is_dir() else None
    work = Path(tempfile.mkdtemp(prefix="engine-bench-", dir=shm))
    res = {}
    try:
        if wanted("binding"):
            res["binding"] = bench_binding(build, work, args.quick)
        if wanted("footprint"):
            res["footprint"] = bench_footprint(build, work, args.quick)
        if wanted("frame_cost"):
            res["frame_cost"] = bench_frame_cost(build, args.quick)
        if wanted("decoding"):
            sizes = [int(s) for s in args.sizes.split(",")] if args.sizes else None
            res["decoding"] = bench_decoding(build, work, args.quick, sizes)
            for line in decoding_terminal_table(res["decoding"]):
                log(line)
            show(decoding_targets(res["decoding"]))
        if wanted("startup"):
            res["startup"] = bench_startup(build, work, args.quick)
        if wanted("frame_rate"):
            fr_load = os.getloadavg()[0]
            res["frame_rate"] = bench_frame_rate(build, work, args.quick, args.runs)
            res["frame_rate"].update(started=time.strftime("%Y-%m-%d %H:%M", time.gmtime()),
                                     load=[fr_load, os.getloadavg()[0]],
                                     by=" ".join(["bench/run-all.sh"] + without_build(sys.argv[1:])))
        if wanted("tracing"):  # its own script, which writes its own section
            subprocess.run([sys.executable, str(ROOT / "bench/trace_bench.py"), "--build",
                            str(build)] + (["--no-markdown", "--rounds", "2"] if args.quick else []),
                           check=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    duration = time.monotonic() - t0
    if parts == {"frame_rate"} and not args.quick:
        # The frame rates alone, measured again: into the saved run and everything made from it.
        saved = json.loads((ROOT / "bench/last-run.json").read_text())
        saved["frame_rate"] = saved_frame_rate(res["frame_rate"])
        (ROOT / "bench/last-run.json").write_text(json.dumps(saved, indent=1) + "\n")
        res = load_saved(saved)
        plot(res, ROOT / "bench/benchmarks.png")
        fill_markdown(ROOT / "BENCHMARKS.md", tables(res), targets(res), saved["command"],
                      saved["started"], saved["duration_s"], saved["load"])
        show(frame_rate_targets(res["frame_rate"]))
        log("wrote the frame rates into BENCHMARKS.md, bench/benchmarks.png and bench/last-run.json")
        return 0
    if parts is not None:
        if "frame_rate" in res:
            show(frame_rate_targets(res["frame_rate"]))
        if "binding" in res:  # a trial of the binding's parts: show their tables
            sections = {**binding_tables(res), **(footprint_tables(res) if "footprint" in res else {})}
            for name, body in sections.items():
                log(f"-- {name}\n{body}")
            show(binding_targets(res) + (footprint_targets(res) if "footprint" in res else []))
        if "decoding" in res:  # kept for a look at its section: decoding_tables() of this
            trial = work.parent / "engine-bench-decoding.json"
            trial.write_text(json.dumps(res["decoding"], indent=1) + "\n")
            log(f"   the decoding part's figures: {trial}")
        return 0
    verdicts = targets(res)
    log("== targets")
    show(verdicts)
    if args.quick:
        tables(res)
        plot(res, work.parent / "engine-bench-quick.png")
        log(f"   trial plot: {work.parent / 'engine-bench-quick.png'}")
        return 0
    raw = {k: v for k, v in res.items()}
    load["end"] = os.getloadavg()[0]
    command = " ".join(["bench/run-all.sh"] + sys.argv[sys.argv.index(args.build) + 1:]
                       if args.build in sys.argv else ["bench/run-all.sh"] + sys.argv[1:])
    raw.update(command=command, started=started, duration_s=duration, load=load)
    raw["frame_rate"] = saved_frame_rate(res["frame_rate"])
    raw["frame_cost"] = dict(res["frame_cost"], cost_us={f"{m} / block {'shown' if b else 'hidden'}": v
                                                         for (m, b), v in res["frame_cost"]["cost_us"].items()})
    (ROOT / "bench/last-run.json").write_text(json.dumps(raw, indent=1) + "\n")
    plot(res, ROOT / "bench/benchmarks.png")
    fill_markdown(ROOT / "BENCHMARKS.md", tables(res), verdicts, command, started, duration, load)
    log(f"wrote BENCHMARKS.md, bench/benchmarks.png and bench/last-run.json in {duration / 60:.1f} min")
    return 0


if __name__ == "__main__":
    sys.exit(main())
