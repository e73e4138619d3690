"""The decoding part: the SGI files make_bench_images writes, at five sizes, decoded by ours
against the floors, ImageMagick, netpbm and Pillow, as programs, in process in a loop, and as
the first decode in a fresh process, all in one interleaved order."""
import hashlib
import os
import random
import struct
import subprocess
import time
from pathlib import Path

import numpy

from .common import cpu_ticks, log, median, steal_share

DECODE_SIZES = [4096, 2048, 1024, 512, 256]
DECODE_FILES = ["rgb_rle.rgb", "rgb_verbatim.rgb", "rgb_gradient_rle.rgb", "rgba_rle.rgb",
                "rgb16_rle.rgb", "grey_rle.rgb"]
DECODE_ROUNDS = 20
DECODE_QUICK_ROUNDS = 5
DECODE_QUICK_SIZES = [2048, 512]
# The floors: reading the file and copying the output's bytes, into fresh pages of a new
# mapping every call, or into a buffer that malloc recycles as it recycles a decoder's own.
FLOOR = "floor, fresh pages"
FLOOR_RECYCLED = "floor, recycled"
# The recycled floor held to the processor of ours on one processor, which it is judged against:
# a process held to one processor waits whenever another takes that processor.
FLOOR_ONE = "floor, recycled, one processor"
FLOORS = (FLOOR, FLOOR_RECYCLED, FLOOR_ONE)
OURS_PROGRAM = "sgi2pnm (ours)"
OURS_INPROC = "ReadImageFile (ours)"
# The same harness held to one processor, where ReadImageFile decodes on the calling thread
# alone: what the threads give, and what a single-threaded caller sees.
OURS_INPROC_ONE = "ReadImageFile, one processor (ours)"
OURS = (OURS_PROGRAM, OURS_INPROC, OURS_INPROC_ONE)
# The floor each of ours is measured against, timed the same way.
FLOOR_OF = {OURS_PROGRAM: FLOOR, OURS_INPROC: FLOOR_RECYCLED, OURS_INPROC_ONE: FLOOR_ONE}
PILLOW_INPROC = "Pillow Image.open().load()"
MAGICK_INPROC = "Magick++ Image.read()"
# How each tool is timed: a program from the outside; in process, a loop of calls in a harness
# that decodes files of one size only (so that one size's allocations do not set another's);
# first, one decode in a fresh process, timed inside it.
KINDS = ("programs", "in_process", "first")
# Peers are called by their real paths: a wrapper earlier on PATH must not be timed, and
# /usr/bin/convert is only the alternatives system's link to ImageMagick's binary.
CONVERT = os.path.realpath("/usr/bin/convert")
SGITOPNM = "/usr/bin/sgitopnm"
PYTHON = os.path.realpath("/usr/bin/python3")
PILLOW_CODE = ("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
               "im = im.convert('L' if im.mode in ('L', 'LA') else 'RGB')\n"
               "im.save(sys.stdout.buffer, 'PPM')\n")


def parse_answer(answer):
    """(wall seconds, CPU seconds, threads started) from a harness's answer, None for "fail"."""
    if answer.startswith("fail"):
        return None
    wall, cpu, threads = answer.split()
    return float(wall), float(cpu), int(threads)


class Harness:
    """A decoder kept alive in its own process, answering timed requests (bench/decode_serve.h).
    A harness that dies is started again, and the request that killed it counts as failed."""

    def __init__(self, argv, log_path):
        self.argv = argv
        self.log = open(log_path, "w+")
        self.proc = None
        self.note = ""

    def _start(self):
        self.proc = subprocess.Popen(self.argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.log, text=True, bufsize=1)

    def decode(self, path, out=None):
        """(wall, CPU, threads) of the decode, or None when it failed (self.note says why)."""
        if self.proc is None or self.proc.poll() is not None:
            self._start()
        start = self.log.seek(0, os.SEEK_END)
        try:
            self.proc.stdin.write(path + (f"\t{out}" if out else "") + "\n")
            self.proc.stdin.flush()
            answer = self.proc.stdout.readline().strip()
        except BrokenPipeError:
            answer = ""
        if not answer:
            status = self.proc.wait()
            self.proc = None
            answer = f"fail: the harness ended with status {status}"
        self.log.flush()
        self.log.seek(start)
        messages = self.log.read().strip().splitlines()
        self.note = messages[0] if messages else answer.partition(": ")[2]
        return parse_answer(answer)

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait()
        self.log.close()


class FreshProcess:
    """One decode in a new harness process for every request (its --once mode)."""

    def __init__(self, argv):
        self.argv = argv
        self.note = ""

    def decode(self, path, out=None):
        done = subprocess.run(self.argv + [path], capture_output=True, text=True)
        lines = done.stderr.strip().splitlines()
        self.note = lines[0] if lines else f"exit status {done.returncode}"
        return parse_answer(done.stdout.strip() or "fail")

    def close(self):
        pass


class PillowInProcess:
    """Pillow's decode, Image.open().load(), in this very process: no interpreter start-up."""

    def __init__(self):
        from PIL import Image  # Debian's python3-pil
        self.image = Image
        self.note = ""

    def decode(self, path, out=None):
        try:
            t0, c0 = time.perf_counter(), time.process_time()
            im = self.image.open(path)
            im.load()
            elapsed, cpu = time.perf_counter() - t0, time.process_time() - c0
            if out:
                im = im.convert("L" if im.mode in ("L", "LA") else "RGB")
                with open(out, "wb") as f:
                    f.write(b"P5" if im.mode == "L" else b"P6")
                    f.write(f"\n{im.width} {im.height}\n255\n".encode() + im.tobytes())
            del im
            return elapsed, cpu, 0
        except Exception as e:  # whatever Pillow raises on a file it does not take
            self.note = f"{type(e).__name__}: {e}"
            return None

    def close(self):
        pass


def pnm_pixels(path):
    """(kind, width, height, digests) of a binary PGM or PPM, None when it is not one. The
    digests: "16" of the two-byte samples as they stand (None for one-byte samples), and "8" the
    set of one-byte forms the samples are right in: a 16-bit value reduces to its high byte or to
    round(v * 255 / 65535), and either is a right decode of it."""
    data = Path(path).read_bytes()
    fields, i = [], 0
    while len(fields) < 4 and i < len(data):
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while j < len(data) and not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    if (len(fields) < 4 or fields[0] not in (b"P5", b"P6")
            or not all(f.isdigit() for f in fields[1:])):
        return None
    width, height, maxval = (int(f) for f in fields[1:])
    samples = width * height * (3 if fields[0] == b"P6" else 1)
    wide = maxval > 255
    payload = data[i + 1:i + 1 + samples * (2 if wide else 1)]
    if maxval not in (255, 65535) or len(payload) != samples * (2 if wide else 1):
        return None
    digest = lambda b: hashlib.sha256(b).hexdigest()
    if not wide:
        return fields[0].decode(), width, height, {"16": None, "8": {digest(payload)}}
    values = numpy.frombuffer(payload, dtype=">u2").astype(numpy.uint32)
    rounded = ((values * 255 + 32767) // 65535).astype(numpy.uint8).tobytes()
    return fields[0].decode(), width, height, {"16": digest(payload),
                                               "8": {digest(payload[::2]), digest(rounded)}}


def same_pixels(got, expected):
    """Whether a tool's decode (pnm_pixels) is the written image: two-byte samples exactly, one
    byte ones in any right reduction."""
    if got is None or got[:3] != expected[:3]:
        return False
    if got[3]["16"] is not None:
        return got[3]["16"] == expected[3]["16"]
    return bool(got[3]["8"] & expected[3]["8"])


def sgi_header(path):
    """Width, height, channels and bytes per value of an SGI file."""
    with open(path, "rb") as f:
        header = f.read(12)
    x, y, z = struct.unpack(">HHH", header[6:12])
    return x, y, z, header[3]


def sgi_size(path):
    return sgi_header(path)[:3]


def decoding_programs(build, grey):
    """Each converts the file to PGM (one channel) or PPM on standard output."""
    return {
        FLOOR: lambda s: [str(build / "bench/decode_floor"), s],
        OURS_PROGRAM: lambda s: [str(build / "tools/sgi2pnm/sgi2pnm"), s, "-"],
        "ImageMagick convert": lambda s: [CONVERT, s, ("pgm:-" if grey else "ppm:-")],
        "netpbm sgitopnm": lambda s: [SGITOPNM, s],
        "Pillow": lambda s: [PYTHON, "-c", PILLOW_CODE, s],
    }


def run_program(argv, sink):
    """(seconds, None) or (None, why it failed)."""
    t0 = time.perf_counter()
    done = subprocess.run(argv, stdout=sink, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - t0
    if done.returncode != 0:
        lines = done.stderr.decode(errors="replace").strip().splitlines()
        return None, (lines[0] if lines else f"exit status {done.returncode}")
    return elapsed, None


def decoders(build, work, size, one_cpu):
    """The in-process decoders for files of one size, and those of a fresh process."""
    floor, harness = str(build / "bench/decode_floor"), str(build / "bench/readtex_harness")
    one = ["taskset", "-c", one_cpu]
    # In process the floors fill an image of ReadImageFile's layout, the result ours must give.
    loop = {FLOOR: [floor, "--image", "--serve"],
            FLOOR_RECYCLED: [floor, "--image", "--recycle", "--serve"],
            FLOOR_ONE: one + [floor, "--image", "--recycle", "--serve"],
            OURS_INPROC: [harness], OURS_INPROC_ONE: one + [harness]}
    magick = build / "bench/magick_harness"
    if magick.exists():
        loop[MAGICK_INPROC] = [str(magick)]
    inproc = {tool: Harness(argv, work / f"{size}-{i}.log") for i, (tool, argv) in enumerate(loop.items())}
    first = {FLOOR_RECYCLED: FreshProcess([floor, "--image", "--recycle", "--once"]),
             FLOOR_ONE: FreshProcess(one + [floor, "--image", "--recycle", "--once"]),
             OURS_INPROC: FreshProcess([harness, "--once"]),
             OURS_INPROC_ONE: FreshProcess(one + [harness, "--once"])}
    return inproc, first


def bench_decoding(build, work, quick, sizes=None):
    rounds = DECODE_QUICK_ROUNDS if quick else DECODE_ROUNDS
    sizes = sizes or (DECODE_QUICK_SIZES if quick else DECODE_SIZES)
    log(f"== decoding: {', '.join(f'{s} x {s}' for s in sizes)} SGI files, {rounds} interleaved "
        "rounds, ours against the floors, ImageMagick, netpbm and Pillow")
    load_start, ticks_start = os.getloadavg(), cpu_ticks()
    out = work / "out"
    out.mkdir()
    one_cpu = str(max(os.sched_getaffinity(0)))
    pillow = PillowInProcess()
    decoders_of = {}  # (size, kind) -> {tool: decoder}
    result = {"rounds": rounds, "convert": CONVERT, "one_cpu": one_cpu, "sizes": {}}
    requests, jobs = {}, []  # (size, file, kind, tool): the argv or the path to decode
    check = out / "check.pnm"
    try:
        for size in map(str, sizes):
            inproc, first = decoders(build, work, size, one_cpu)
            inproc[PILLOW_INPROC] = pillow
            decoders_of[(size, "in_process")], decoders_of[(size, "first")] = inproc, first
            images = work / "images" / size
            images.mkdir(parents=True)
            subprocess.run([str(build / "bench/make_bench_images"), str(images), size], check=True)
            files = result["sizes"][size] = {}
            for f in DECODE_FILES:
                src = images / f
                x, y, z, bpv = sgi_header(src)
                expected = pnm_pixels(src.with_suffix(".pnm"))
                src.with_suffix(".pnm").unlink()
                entry = files[f] = {"bytes": src.stat().st_size, "channels": z, "bits": 8 * bpv,
                                    "output_mb": x * y * (3 if z >= 3 else 1) / 1e6,
                                    **{kind: {} for kind in KINDS}}
                # Same work: every tool's pixels must be the written image's, ours included.
                # The check run also warms the page cache and the harnesses.
                for tool, argv in decoding_programs(build, z < 3).items():
                    requests[(size, f, "programs", tool)] = argv(str(src))
                    with open(check, "wb") as sink:
                        seconds, note = run_program(argv(str(src)), sink)
                    entry["programs"][tool] = check_status(tool, seconds, note, check, expected, src)
                for tool, harness in inproc.items():
                    requests[(size, f, "in_process", tool)] = str(src)
                    got = harness.decode(str(src), None if tool in FLOORS else str(check))
                    entry["in_process"][tool] = check_status(tool, got and got[0], harness.note,
                                                             check, expected, src)
                # A fresh process runs the in-process harness's own decode: its check stands.
                for tool in first:
                    requests[(size, f, "first", tool)] = str(src)
                    entry["first"][tool] = dict(entry["in_process"][tool], times=[])
                for kind in KINDS:
                    for tool, t in entry[kind].items():
                        if t["status"] in ("yes", "floor"):
                            jobs.append((size, f, kind, tool))
                        elif kind != "first":
                            log(f"   {size} {f}: {tool} {t['status']}, not timed: {t['note']}")

        with open(os.devnull, "wb") as devnull:
            for r in range(rounds):
                random.shuffle(jobs)
                for job in jobs:
                    size, f, kind, tool = job
                    t = result["sizes"][size][f][kind][tool]
                    if t["status"] == "fails":
                        continue
                    if kind == "programs":
                        seconds, note = run_program(requests[job], devnull)
                        got = seconds and (seconds, None, 0)
                    else:
                        decoder = decoders_of[(size, kind)][tool]
                        got, note = decoder.decode(requests[job]), decoder.note
                    if got is None:  # passed the check, failed later: say so, keep going
                        t["status"], t["note"] = "fails", note
                        log(f"   {size} {f}: {tool} ({kind}) fails in round {r + 1}: {note}")
                    else:
                        t["times"].append(round(got[0], 7))
                        if got[1] is not None:
                            t.setdefault("cpu", []).append(round(got[1], 7))
                            t.setdefault("threads", []).append(got[2])
                if quick or r % 5 == 4 or r == rounds - 1:
                    log(f"   round {r + 1} of {rounds} done")
    finally:
        for group in decoders_of.values():
            for decoder in group.values():
                decoder.close()
    for files in result["sizes"].values():
        for entry in files.values():
            for kind in KINDS:
                for t in entry[kind].values():
                    if t["status"] in ("yes", "floor"):
                        t["s"] = median(t["times"])
                        t["max"] = max(t["times"])
                        if "cpu" in t:
                            t["cpu_s"] = median(t["cpu"])
                            t["threads_started"] = max(t["threads"])
    result["load"] = {"start": load_start[0], "end": os.getloadavg()[0],
                      "steal": steal_share(ticks_start, cpu_ticks())}
    return result


def check_status(tool, seconds, note, dst, expected, src):
    """The record of one tool on one file after its check run."""
    record = {"status": "floor" if tool in FLOORS else "yes", "note": "", "times": []}
    if seconds is None:
        record.update(status="fails", note=(note or "").replace(str(src.parent) + "/", ""))
    elif tool not in FLOORS and not same_pixels(got := pnm_pixels(dst), expected):
        record.update(status="differs", note="not a PGM or PPM" if got is None else
                      f"{got[0]} {got[1]} x {got[2]}, pixels differ" if got[:3] == expected[:3]
                      else f"{got[0]} {got[1]} x {got[2]} where {expected[0]} {expected[1]} x "
                           f"{expected[2]} was due")
    if dst.exists():
        dst.unlink()
    return record


