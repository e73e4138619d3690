#!/usr/bin/env python3
"""The reader's native read, its writer and sgi2pnm's start-up against their peers, in one run
of interleaved rounds (every round takes every job once, in a new random order), as ratios of
medians. Prints Markdown tables and writes the figures as JSON.

    bench/codec_bench.py BUILD [--rounds N] [--sizes 4096,1024,256] [--json OUT]

- Everything runs on one processor (this process, the harnesses, the programs), so that every
  tool waits alike for it on a shared machine; only the threaded native read may use them all.
- Native read: ReadNativeImage, rows top first, in process, on the one processor (and on all,
  with its threads), against Pillow's Image.open().load() in this process, on every file of
  make_bench_images at each size. Every decoder's pixels are checked first.
- Writer, in process: WriteImageFile of a decoded image against Pillow's save (SGI, verbatim:
  Pillow writes no run-length files) of the same image held in memory.
- Writer, as programs: pnm2sgi against netpbm's pnmtosgi, ImageMagick's convert and Pillow, PNM
  in, SGI out, run-length encoded and verbatim. Every output is checked by reading it back; each
  writer writes a new file (the old one is removed first, untimed). In process, Magick++ too.
- Start-up: sgi2pnm on 256 x 256 files against the program floor (bench/decode_floor), and
  against an empty C program, as programs.
- Every program is started with posix_spawn, its standard output sent where it writes (pnmtosgi's
  SGI file, else /dev/null) by the spawn itself, with no shell: each pays only its own start.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib.common import median  # noqa: E402
from benchlib.decoding import (CONVERT, PYTHON, Harness, PillowInProcess, pnm_pixels,  # noqa: E402
                               same_pixels, sgi_header)

PNMTOSGI = "/usr/bin/pnmtosgi"
WRITE_FILES = ["rgb_rle.rgb", "grey_rle.rgb", "rgb16_rle.rgb"]
PILLOW_SAVE = "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).save(sys.argv[2], format='SGI')\n"


class Program(list):
    """A program's argv, and the file its standard output goes to (None: nowhere)."""

    def __init__(self, argv, stdout=None):
        super().__init__(argv)
        self.stdout = stdout


def run(program):
    """A program's time from its start to its end, or None when it fails. Started with
    posix_spawn, its output redirected by the spawn itself: no shell and no pipe that only one
    program would pay for."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, program.stdout or os.devnull,
                os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    t0 = time.perf_counter()
    pid = os.posix_spawnp(program[0], list(program), os.environ, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    elapsed = time.perf_counter() - t0
    return elapsed if os.waitstatus_to_exitcode(status) == 0 else None


def writers(build, src, dst, storage):
    """Each writes the PNM `src` as an SGI file `dst` (run-length or verbatim)."""
    rle = storage == "rle"
    return {
        "pnm2sgi (ours)": Program([str(build / "tools/pnm2sgi/pnm2sgi")] + ([] if rle else ["--verbatim"]) + [src, dst]),
        "netpbm pnmtosgi": Program([PNMTOSGI, "-rle" if rle else "-verbatim", src], stdout=dst),
        "ImageMagick convert": Program([CONVERT, src, "-compress", "RLE" if rle else "None", "sgi:" + dst]),
        **({} if rle else {"Pillow": Program([PYTHON, "-c", PILLOW_SAVE, src, dst])}),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--sizes", default="4096,2048,1024,512,256")
    parser.add_argument("--json", type=Path)
    args = parser.parse_args()
    build = args.build.resolve()
    sizes = [int(s) for s in args.sizes.split(",")]
    every_cpu = ",".join(map(str, sorted(os.sched_getaffinity(0))))
    one_cpu = str(max(os.sched_getaffinity(0)))
    # Everything runs on the one processor, this process (Pillow) and the programs too, so that
    # every tool waits alike for it on a shared machine; only the threaded read may use them all.
    os.sched_setaffinity(0, {int(one_cpu)})
    pin = []
    work = Path(tempfile.mkdtemp(prefix="codec-bench-"))
    load_start = os.getloadavg()
    harness = str(build / "bench/readtex_harness")
    pillow = PillowInProcess()
    from PIL import Image
    jobs, times, notes = [], {}, []
    native_one = Harness(pin + [harness, "--native"], work / "native-one.log")
    native = Harness(["taskset", "-c", every_cpu, harness, "--native"], work / "native.log")
    # The writers in process, each in a harness held to the one processor.
    write_harnesses = {"WriteImageFile (ours)": [harness, "--write"]}
    if (build / "bench/magick_harness").exists():
        write_harnesses["Magick++ Image.write()"] = [str(build / "bench/magick_harness"), "--write"]
    write_procs = {name: subprocess.Popen(pin + argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL, text=True, bufsize=1)
                   for name, argv in write_harnesses.items()}
    held = {}  # Pillow's images for its in-process save

    def write_in(name, src_sgi, dst, storage):
        proc = write_procs[name]
        proc.stdin.write(f"{src_sgi}\t{dst}\t{storage}\n")
        proc.stdin.flush()
        answer = proc.stdout.readline().strip()
        return None if answer in ("fail", "") else float(answer)

    def save_pillow(pnm, dst):
        image = held.setdefault(pnm, Image.open(pnm))
        image.load()
        t0 = time.perf_counter()
        image.save(dst, format="SGI")
        return time.perf_counter() - t0

    for size in sizes:
        images = work / str(size)
        images.mkdir()
        subprocess.run([str(build / "bench/make_bench_images"), str(images), str(size)], check=True)
        for f in sorted(p.name for p in images.glob("*.rgb")):
            src = images / f
            expected = pnm_pixels(src.with_suffix(".pnm"))
            check = work / "check.pnm"
            for name, decoder in (("ReadNativeImage, one processor (ours)", native_one),
                                  ("ReadNativeImage (ours)", native), ("Pillow Image.open().load()", pillow)):
                got = decoder.decode(str(src), str(check))
                if got is None or not same_pixels(pnm_pixels(check), expected):
                    notes.append(f"{size} {f}: {name} {'fails' if got is None else 'differs'} {decoder.note}")
                    continue
                jobs.append(("read", size, f, name, (decoder, str(src)), None))
            if f not in WRITE_FILES:
                continue
            pnm = str(src.with_suffix(".pnm"))
            for storage in ("rle", "verbatim"):
                dst = str(work / f"out-{storage}.sgi")
                inproc = {name: (lambda n=name, s=str(src), d=dst, st=storage: write_in(n, s, d, st))
                          for name in write_procs}
                if storage == "verbatim" and sgi_header(src)[3] == 1:
                    inproc["Pillow save"] = lambda p=pnm, d=dst: save_pillow(p, d)
                for name, call in inproc.items():
                    if call() is None or not same_pixels(pnm_pixels(decode_back(build, dst, check)), expected):
                        notes.append(f"{size} {f} {storage}: {name} fails or differs")
                        continue
                    jobs.append((f"write in process, {storage}", size, f, name, call, dst))
                for name, argv in writers(build, pnm, dst, storage).items():
                    if f == "rgb16_rle.rgb" and name == "Pillow":
                        continue
                    if run(argv) is None or not same_pixels(pnm_pixels(decode_back(build, dst, check)), expected):
                        notes.append(f"{size} {f} {storage}: {name} fails or differs")
                        continue
                    jobs.append((f"write as programs, {storage}", size, f, name, argv, dst))
    # Start-up: the smallest size's files as programs.
    startup = min(sizes)
    empty = work / "empty"
    subprocess.run(["cc", "-O2", "-x", "c", "-", "-o", str(empty)], input=b"int main(void){return 0;}", check=True)
    for f in ("rgb_rle.rgb", "grey_rle.rgb"):
        src = str(work / str(startup) / f)
        for name, argv in (("sgi2pnm (ours)", Program([str(build / "tools/sgi2pnm/sgi2pnm"), src, "-"])),
                           ("program floor", Program([str(build / "bench/decode_floor"), src])),
                           ("empty program", Program([str(empty)]))):
            jobs.append(("start-up", startup, f, name, argv, None))

    for r in range(args.rounds):
        random.shuffle(jobs)
        for kind, size, f, name, how, dst in jobs:
            # Every writer writes a new file.
            if dst and os.path.exists(dst):
                os.unlink(dst)
            if kind == "read":
                got = how[0].decode(how[1])
                seconds = got and got[0]
            elif isinstance(how, Program):
                seconds = run(how)
            else:
                seconds = how()
            if seconds is not None:
                times.setdefault((kind, size, f, name), []).append(seconds)
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr)
    native_one.close()
    native.close()
    for proc in write_procs.values():
        proc.stdin.close()
        proc.wait()

    medians = {key: median(v) for key, v in times.items()}
    load_end = os.getloadavg()
    print(f"{args.rounds} interleaved rounds; {os.cpu_count()} cores, load average {load_start[0]:.1f} at the "
          f"start, {load_end[0]:.1f} at the end; one processor: CPU {one_cpu}\n")
    for note in notes:
        print(f"- not timed: {note}")
    report = {"rounds": args.rounds, "load": [load_start[0], load_end[0]], "medians_ms": {}}
    for kind in dict.fromkeys(k[0] for k in medians):
        names = sorted(dict.fromkeys(k[3] for k in medians if k[0] == kind), key=lambda n: ("ours" not in n, n))
        # The one-processor figure first: the one the targets are judged by.
        ours = sorted((n for n in names if "ours" in n), key=lambda n: "one processor" not in n)
        others = [n for n in names if n not in ours]
        if kind == "start-up":
            others = [f"{ours[0]} / {o}" for o in others]
            print(f"\n**{kind}** (median ms; the last columns: ours / each)\n")
        else:
            print(f"\n**{kind}** (median ms; the last columns: peer / ours)\n")
        print("| Size | File | " + " | ".join(names) + " | " +
              " | ".join(o if kind == "start-up" else f"{o} / {ours[0]}" for o in others) + " |")
        print("|---|---|" + "---:|" * (len(names) + len(others)))
        for size in sizes:
            for f in sorted({k[2] for k in medians if k[0] == kind and k[1] == size}):
                row = [medians.get((kind, size, f, n)) for n in names]
                base = medians.get((kind, size, f, ours[0]))
                peers = [n for n in names if n not in ours]
                ratios = [medians.get((kind, size, f, o)) for o in peers]
                ratio = (lambda v: base / v) if kind == "start-up" else (lambda v: v / base)
                print(f"| {size} | {f} | " + " | ".join("" if v is None else f"{v * 1e3:.2f}" for v in row) +
                      " | " + " | ".join("" if v is None or not base else f"{ratio(v):.2f}" for v in ratios) + " |")
                for n, v in zip(names, row):
                    if v is not None:
                        report["medians_ms"][f"{kind} | {size} | {f} | {n}"] = round(v * 1e3, 4)
    if args.json:
        args.json.write_text(json.dumps(report, indent=1))


def decode_back(build, sgi, pnm):
    """The SGI file as sgi2pnm decodes it, for the checks; its path."""
    subprocess.run([str(build / "tools/sgi2pnm/sgi2pnm"), sgi, str(pnm)], check=False,
                   stderr=subprocess.DEVNULL)
    return pnm


if __name__ == "__main__":
    main()
