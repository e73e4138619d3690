#!/usr/bin/python3
"""Runs every benchmark of the project in one go and writes the results into BENCHMARKS.md.

The machines are shared and noisy, so every figure is a median, every comparison a ratio of two
medians from the same run, and the programs compared are run interleaved, never one block after
the other. Needs an X display (bench/run-all.sh provides one) and the benchmark packages
(tools/install-deps.sh bench). Run through bench/run-all.sh, which builds first.

Parts: binding (Google Benchmark), frame cost (Google Benchmark), decoding (own interleaved loop
against ImageMagick, netpbm and Pillow), start-up (LD_PRELOAD shim at the first swap) and frame
rate (the real demo driven by xdotool, interleaved with bench/ceiling); tracing is
bench/trace_bench.py's (gl_debug beside apitrace), which writes its own section. Prints each target with
"holds" or "missed"; exit status 0 when the run completed, whatever the targets say.
"""
import argparse
import hashlib
import json
import os
import queue
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
REPORT = re.compile(r"(\d+) frames in +([\d.]+) seconds = +([\d.]+) FPS")
WINDOW_TITLE = "OpenGL Engine Demo"

MODELS = ["V-6", "Inline-4", "Boxer-6"]
STYLES = {"solid": 0, "reflective": 2}  # RenderStyle numbers; key m steps 0 -> 1 -> 2 -> 0
MODES = ["immediate", "lists"]

# Decoding: the files make_bench_images writes, at both sizes, and the tools run on them.
DECODE_SIZES = [4096, 1024]
DECODE_FILES = ["rgb_rle.rgb", "rgb_verbatim.rgb", "rgb_gradient_rle.rgb", "rgba_rle.rgb",
                "rgb16_rle.rgb", "grey_rle.rgb"]
DECODE_ROUNDS = 20
DECODE_QUICK_ROUNDS = 5
FLOOR = "floor"
OURS_PROGRAM = "sgi2pnm (ours)"
OURS_INPROC = "ReadImageFile (ours)"
# The same harness held to one processor, where ReadImageFile decodes on the calling thread
# alone: what the threads give, and what a single-threaded caller sees.
OURS_INPROC_ONE = "ReadImageFile, one processor (ours)"
OURS = (OURS_PROGRAM, OURS_INPROC, OURS_INPROC_ONE)
PILLOW_INPROC = "Pillow Image.open().load()"
MAGICK_INPROC = "Magick++ Image.read()"
# Peers are called by their real paths: a wrapper earlier on PATH must not be timed, and
# /usr/bin/convert is only the alternatives system's link to ImageMagick's binary.
CONVERT = os.path.realpath("/usr/bin/convert")
SGITOPNM = "/usr/bin/sgitopnm"
PYTHON = os.path.realpath("/usr/bin/python3")
PILLOW_CODE = ("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
               "im = im.convert('L' if im.mode in ('L', 'LA') else 'RGB')\n"
               "im.save(sys.stdout.buffer, 'PPM')\n")

# ---- Targets ----
DECODE_MIN_RATIO = 2.0       # a peer's time / ours, on every file
DECODE_FLOOR_MAX = {4096: 1.5, 1024: 2.0}  # the converter's time / the floor's, by image size
DECODE_TAIL_MAX = 1.5        # slowest run / median, ours, every file
BIND_MAX_RATIO = 1.10        # BindGLEntryPoints / raw lookups, repeated binding
BIND_COLD_MAX_RATIO = 1.15   # the same, first call in a process
FOOTPRINT_MAX_BYTES = 300_000   # what the binding adds to a stripped PIE program
RELOCATION_MAX_BYTES = 16_000   # of it, .rela.dyn
# gl_binding.h's compile cost over an empty file before its tables were made relocation-free
# (gl_binding.h, gl_api.h and gl_names.h of commit 3ad87e9), in instructions of g++ 12.2, which
# unlike times do not depend on the load: 337,277,101 against 20,175,871 for the empty file.
HEADER_MAX_INSTRUCTIONS = 317_101_230
CPU_MAX_FRACTION = 0.10      # own CPU time of a frame / frame time, immediate mode
STARTUP_MAX_MS = 150.0       # exec to first swap


def log(text):
    print(text, flush=True)


def cpu_ticks():
    """(steal, busy) CPU ticks of the whole machine so far, from /proc/stat. A virtual
    machine's steal is time its processors wanted to run and the host ran something else;
    busy is all but idle and I/O wait, steal included."""
    try:
        fields = [int(v) for v in Path("/proc/stat").read_text().split("\n")[0].split()[1:]]
    except (OSError, ValueError):
        return None
    fields += [0] * (8 - len(fields))
    return fields[7], sum(fields[:8]) - fields[3] - fields[4]


def steal_share(start, end):
    if not start or not end or end[1] == start[1]:
        return None
    return (end[0] - start[0]) / (end[1] - start[1])


def median(values):
    return statistics.median(values)


# ---- Google Benchmark runs ----

def run_gbench(exe, repetitions, min_time, extra=()):
    out = subprocess.run(
        [str(exe), f"--benchmark_repetitions={repetitions}",
         "--benchmark_enable_random_interleaving=true", f"--benchmark_min_time={min_time}",
         "--benchmark_format=json", *extra],
        check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
            medians[b["run_name"]] = {"us": b["real_time"] * scale, "cpu_us": b["cpu_time"] * scale,
                                      "label": b.get("label", ""),
                                      **{k: b[k] for k in ("lookups", "reported") if k in b}}
    return medians, data["context"]


def cold_us(argv):
    """Wall and thread CPU microseconds of a first call, as bench/first_call.h prints them."""
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    m = re.search(r"cold-us ([\d.]+) cpu-us ([\d.]+)", out)
    return float(m.group(1)), float(m.group(2))


def pairs(argv):
    """A binding and its floor called alternately (bench/bind_timing.h): the median wall and
    thread CPU times of each, and the medians of the rounds' ratios."""
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    m = re.search(r"pairs (\d+) wall-us ([\d.]+) ([\d.]+) ratio ([\d.]+) "
                  r"cpu-us ([\d.]+) ([\d.]+) ratio ([\d.]+)", out)
    rounds, wall, floor, ratio, cpu, cpu_floor, cpu_ratio = m.groups()
    return {"rounds": int(rounds), "us": float(wall), "floor_us": float(floor),
            "ratio": float(ratio), "cpu_us": float(cpu), "floor_cpu_us": float(cpu_floor),
            "cpu_ratio": float(cpu_ratio)}


def bench_binding(build, work, quick):
    log("== binding: BindGLEntryPoints and glewInit, each against its raw lookup floor; "
        "extension detection")
    exe = str(build / "bench/bind_bench")
    glew = build / "bench/glew_bench"
    glew = str(glew) if glew.exists() else None
    # First calls in fresh processes, interleaved: what start-up pays.
    names = str(work / "asked-names.txt")
    glew_names = str(work / "glew-names.txt")
    subprocess.run([exe, "--names", names], check=True)
    runs = {"bind": [exe, "--cold", "bind"], "floor": [exe, "--cold", "floor", names]}
    if glew:
        subprocess.run([glew, "--names", glew_names], check=True)
        runs.update(glew=[glew, "--cold", "glew"], glew_floor=[glew, "--cold", "floor", glew_names])
    cold = {what: [] for what in runs}
    cold_cpu = {what: [] for what in runs}
    for i in range(5 if quick else 21):
        order = list(runs)
        random.shuffle(order)
        for what in order:
            wall, cpu = cold_us(runs[what])
            cold[what].append(wall)
            cold_cpu[what].append(cpu)
    # Repeated calls: each binding and its floor alternately, call by call, in one process.
    rounds = str(201 if quick else 2001)
    bind = pairs([exe, "--pairs", rounds])
    repetitions, min_time = (5, 0.05) if quick else (21, 0.1)
    medians, context = run_gbench(build / "bench/bind_bench", repetitions, min_time,
                                  ["--benchmark_filter=BM_DetectGLExtensions|BM_ExtensionQueryFloor"])
    detect = medians["BM_DetectGLExtensions"]
    query = medians["BM_ExtensionQueryFloor"]
    result = {
        "gl_version": context.get("gl_version", "?"),
        "lookups": int(context.get("asked_names", 0)), "pair_rounds": bind["rounds"],
        "extensions_reported": int(detect.get("reported", 0)),
        "bind_us": bind["us"], "floor_us": bind["floor_us"], "detect_us": detect["us"],
        "bind_cpu_us": bind["cpu_us"], "floor_cpu_us": bind["floor_cpu_us"],
        "query_floor_us": query["us"], "ratio": bind["ratio"], "cpu_ratio": bind["cpu_ratio"],
        "cold_bind_us": median(cold["bind"]), "cold_floor_us": median(cold["floor"]),
        "cold_bind_cpu_us": median(cold_cpu["bind"]), "cold_floor_cpu_us": median(cold_cpu["floor"]),
        "cold_runs": len(cold["bind"]),
    }
    result["cold_ratio"] = result["cold_bind_us"] / result["cold_floor_us"]
    result["cold_cpu_ratio"] = result["cold_bind_cpu_us"] / result["cold_floor_cpu_us"]
    log(f"   bind {result['bind_us']:.0f} us, floor {result['floor_us']:.0f} us, ratio "
        f"{result['ratio']:.3f}; detection {result['detect_us']:.0f} us "
        f"(driver's share {result['query_floor_us']:.0f} us); first call in a process: bind "
        f"{result['cold_bind_us']:.0f} us, floor {result['cold_floor_us']:.0f} us, ratio "
        f"{result['cold_ratio']:.2f} (thread CPU {result['cold_cpu_ratio']:.2f})")
    if glew:
        init = pairs([glew, "--pairs", rounds])
        g = result["glew"] = {
            "lookups": sum(1 for _ in open(glew_names)), "init_us": init["us"],
            "init_cpu_us": init["cpu_us"], "floor_us": init["floor_us"],
            "floor_cpu_us": init["floor_cpu_us"], "ratio": init["ratio"],
            "cpu_ratio": init["cpu_ratio"],
            "cold_init_us": median(cold["glew"]), "cold_floor_us": median(cold["glew_floor"]),
            "cold_init_cpu_us": median(cold_cpu["glew"]),
            "cold_floor_cpu_us": median(cold_cpu["glew_floor"]),
        }
        g["cold_ratio"] = g["cold_init_us"] / g["cold_floor_us"]
        g["cold_cpu_ratio"] = g["cold_init_cpu_us"] / g["cold_floor_cpu_us"]
        log(f"   glewInit {g['init_us']:.0f} us, its floor {g['floor_us']:.0f} us "
            f"({g['lookups']} lookups), ratio {g['ratio']:.3f}; first call: "
            f"{g['cold_init_us']:.0f} us against {g['cold_floor_us']:.0f} us, ratio "
            f"{g['cold_ratio']:.2f} (thread CPU {g['cold_cpu_ratio']:.2f})")
    return result


# ---- Binding footprint ----

FOOTPRINT_SECTIONS = [".text", ".rodata", ".data.rel.ro", ".eh_frame", ".rela.dyn", ".bss"]


def elf_sections(path):
    """Section name -> size in bytes, from readelf -SW."""
    out = subprocess.run(["readelf", "-SW", str(path)], check=True, capture_output=True,
                         text=True).stdout
    sections = {}
    for line in out.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            sections[m.group(1)] = int(m.group(2), 16)
    return sections


def size_total(path):
    out = subprocess.run(["size", "-A", str(path)], check=True, capture_output=True,
                         text=True).stdout
    return int(re.search(r"^Total\s+(\d+)", out, re.M).group(1))


def compile_command(build, source):
    """The build's own compiler command for source (a footprint program), as a list."""
    for entry in json.loads((build / "compile_commands.json").read_text()):
        if entry["file"].endswith(source):
            return entry["command"].split()
    raise RuntimeError(f"{source} is not in {build}/compile_commands.json")


def bench_footprint(build, work, quick):
    log("== footprint: stripped PIE programs that call the initialiser once; header compile cost")
    programs = {"empty": "footprint_empty", "binding": "footprint_binding",
                "glew": "footprint_glew"}
    result = {"programs": {}}
    for name, target in programs.items():
        path = build / "bench" / target
        if not path.exists():
            continue
        elf = subprocess.run(["readelf", "-hW", str(path)], check=True, capture_output=True,
                             text=True).stdout
        sections = elf_sections(path)
        result["programs"][name] = {
            "file_bytes": path.stat().st_size, "size_total": size_total(path),
            "pie": "DYN" in re.search(r"Type:\s+(.*)", elf).group(1),
            "sections": {s: sections.get(s, 0) for s in FOOTPRINT_SECTIONS},
        }
    base = result["programs"]["empty"]
    for name, p in result["programs"].items():
        p["share_bytes"] = p["file_bytes"] - base["file_bytes"]
        p["rela_bytes"] = p["sections"][".rela.dyn"]
        log(f"   {name:8s} {p['file_bytes']:8d} bytes, {p['share_bytes']:8d} over the empty "
            f"program, .rela.dyn {p['rela_bytes']:7d} bytes")

    # The cost of including the header: the build's own compile command on a one-line file,
    # against the same command on an empty file. CPU time of the compiler (user + system),
    # which a loaded machine disturbs far less than wall time.
    command = compile_command(build, "bench/footprint/empty.cpp")
    sources = {"empty": "", "gl_binding.h": '#include "gl_binding.h"\n'}
    if Path("/usr/include/GL/glew.h").exists():
        sources["GL/glew.h"] = "#include <GL/glew.h>\n"
    files = {}
    for name, text in sources.items():
        files[name] = work / f"compile-{len(files)}.cpp"
        files[name].write_text(text)
    include = [f"-I{ROOT / 'src/gl_binding'}", f"-I{build / 'src/gl_binding/generated'}"]

    def compile_argv(path):
        argv = []
        skip = False
        for arg in command:
            if skip:
                skip = False
            elif arg in ("-o", "-c", "-MF", "-MT"):
                skip = True
            elif arg != "-MD":
                argv.append(arg)
        return argv[:1] + include + argv[1:] + ["-c", str(path), "-o", os.devnull]

    def compile_ms(path):
        argv = compile_argv(path)
        t0 = time.perf_counter()
        proc = subprocess.Popen(argv)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - t0
        if status != 0:
            raise RuntimeError(f"compiling {path} failed: {' '.join(argv)}")
        return (usage.ru_utime + usage.ru_stime) * 1e3, wall * 1e3

    def compile_instructions(path):
        """Instructions the compile executes (all its processes), which no load changes."""
        argv = compile_argv(path)
        out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                              "--trace-children=yes", *argv], capture_output=True, text=True)
        if out.returncode != 0:
            raise RuntimeError(f"compiling {path} under valgrind failed")
        return sum(int(n.replace(",", "")) for n in re.findall(r"refs:\s+([\d,]+)", out.stderr))

    rounds = 5 if quick else 31
    cpu = {n: [] for n in files}
    wall = {n: [] for n in files}
    for _ in range(rounds):
        order = list(files)
        random.shuffle(order)
        for name in order:
            c, w = compile_ms(files[name])
            cpu[name].append(c)
            wall[name].append(w)
    result["compile"] = {"rounds": rounds, "command": " ".join(command[:1] + [
        a for a in command[1:] if a.startswith(("-O", "-g", "-std"))]), "files": {}}
    instructions = {name: compile_instructions(path) for name, path in files.items()}
    for name in files:
        result["compile"]["files"][name] = {
            "cpu_ms": median(cpu[name]), "wall_ms": median(wall[name]),
            "cpu_over_empty_ms": median(cpu[name]) - median(cpu["empty"]),
            "wall_over_empty_ms": median(wall[name]) - median(wall["empty"]),
            "instructions": instructions[name],
            "instructions_over_empty": instructions[name] - instructions["empty"]}
        f = result["compile"]["files"][name]
        log(f"   compile {name:13s} CPU {f['cpu_ms']:6.1f} ms (+{f['cpu_over_empty_ms']:5.1f}), "
            f"wall {f['wall_ms']:6.1f} ms (+{f['wall_over_empty_ms']:5.1f}), "
            f"{f['instructions'] / 1e6:.1f} M instructions (+{f['instructions_over_empty'] / 1e6:.1f} M)")
    return result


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


# ---- Decoding ----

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
        """Seconds the decode took, or None when it failed (self.note then says why)."""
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
        return None if answer.startswith("fail") else float(answer)

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait()
        self.log.close()


class PillowInProcess:
    """Pillow's decode, Image.open().load(), in this very process: no interpreter start-up."""

    def __init__(self):
        from PIL import Image  # Debian's python3-pil
        self.image = Image
        self.note = ""

    def decode(self, path, out=None):
        try:
            t0 = time.perf_counter()
            im = self.image.open(path)
            im.load()
            elapsed = time.perf_counter() - t0
            if out:
                im = im.convert("L" if im.mode in ("L", "LA") else "RGB")
                with open(out, "wb") as f:
                    f.write(b"P5" if im.mode == "L" else b"P6")
                    f.write(f"\n{im.width} {im.height}\n255\n".encode() + im.tobytes())
            del im
            return elapsed
        except Exception as e:  # whatever Pillow raises on a file it does not take
            self.note = f"{type(e).__name__}: {e}"
            return None

    def close(self):
        pass


def pnm_pixels(path):
    """(kind, width, height, digest of the 8-bit samples) of a binary PGM or PPM, None when it is
    not one. 16-bit samples count by their high byte, the reduction our reader makes."""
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
    digest = hashlib.sha256(payload[::2] if wide else payload).hexdigest()
    return fields[0].decode(), width, height, digest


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


def bench_decoding(build, work, quick):
    rounds = DECODE_QUICK_ROUNDS if quick else DECODE_ROUNDS
    log(f"== decoding: {' and '.join(f'{s} x {s}' for s in DECODE_SIZES)} SGI files, {rounds} "
        "interleaved rounds, ours against the floor, ImageMagick, netpbm and Pillow")
    load_start, ticks_start = os.getloadavg(), cpu_ticks()
    out = work / "out"
    out.mkdir()
    # In process the floor fills an image of ReadImageFile's layout, the result ours must give.
    one_cpu = str(max(os.sched_getaffinity(0)))
    inproc = {FLOOR: Harness([str(build / "bench/decode_floor"), "--image", "--serve"],
                             work / "floor.log"),
              OURS_INPROC: Harness([str(build / "bench/readtex_harness")], work / "readtex.log"),
              OURS_INPROC_ONE: Harness(["taskset", "-c", one_cpu, str(build / "bench/readtex_harness")],
                                       work / "readtex-one.log"),
              PILLOW_INPROC: PillowInProcess()}
    magick = build / "bench/magick_harness"
    if magick.exists():
        inproc[MAGICK_INPROC] = Harness([str(magick)], work / "magick.log")

    result = {"rounds": rounds, "convert": CONVERT, "sizes": {}}
    requests, jobs = {}, []  # (size, file, kind, tool): the argv or the path to decode
    check = out / "check.pnm"
    try:
        for size in map(str, DECODE_SIZES):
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
                                    "programs": {}, "in_process": {}}
                # Same work: every tool's pixels must be the written image's, ours included.
                # The check run also warms the page cache and the harnesses.
                for tool, argv in decoding_programs(build, z < 3).items():
                    requests[(size, f, "programs", tool)] = argv(str(src))
                    with open(check, "wb") as sink:
                        seconds, note = run_program(argv(str(src)), sink)
                    entry["programs"][tool] = check_status(tool, seconds, note, check, expected, src)
                for tool, harness in inproc.items():
                    requests[(size, f, "in_process", tool)] = str(src)
                    seconds = harness.decode(str(src), None if tool == FLOOR else str(check))
                    entry["in_process"][tool] = check_status(tool, seconds, harness.note, check,
                                                             expected, src)
                for kind in ("programs", "in_process"):
                    for tool, t in entry[kind].items():
                        if t["status"] in ("yes", "floor"):
                            jobs.append((size, f, kind, tool))
                        else:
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
                    else:
                        seconds, note = inproc[tool].decode(requests[job]), inproc[tool].note
                    if seconds is None:  # passed the check, failed later: say so, keep going
                        t["status"], t["note"] = "fails", note
                        log(f"   {size} {f}: {tool} fails in round {r + 1}: {note}")
                    else:
                        t["times"].append(round(seconds, 7))
                if quick or r % 5 == 4 or r == rounds - 1:
                    log(f"   round {r + 1} of {rounds} done")
    finally:
        for harness in inproc.values():
            harness.close()
    for files in result["sizes"].values():
        for entry in files.values():
            for kind in ("programs", "in_process"):
                for t in entry[kind].values():
                    if t["status"] in ("yes", "floor"):
                        t["s"] = median(t["times"])
                        t["max"] = max(t["times"])
    result["load"] = {"start": load_start[0], "end": os.getloadavg()[0],
                      "steal": steal_share(ticks_start, cpu_ticks())}
    for line in decoding_terminal_table(result):
        log(line)
    for name, ok, figure in decoding_targets(result):
        log(f"   {'holds ' if ok else 'missed'}  {name}: {figure}")
    return result


def check_status(tool, seconds, note, dst, expected, src):
    """The record of one tool on one file after its check run."""
    record = {"status": "floor" if tool == FLOOR else "yes", "note": "", "times": []}
    if seconds is None:
        record.update(status="fails", note=(note or "").replace(str(src.parent) + "/", ""))
    elif tool != FLOOR and pnm_pixels(dst) != expected:
        got = pnm_pixels(dst)
        record.update(status="differs", note="not a PGM or PPM" if got is None else
                      f"{got[0]} {got[1]} x {got[2]}, pixels differ" if got[:3] == expected[:3]
                      else f"{got[0]} {got[1]} x {got[2]} where {expected[0]} {expected[1]} x "
                           f"{expected[2]} was due")
    if dst.exists():
        dst.unlink()
    return record


def decoding_cases(d):
    """(size, file, entry) for every file of the run, the larger size first."""
    for size, files in d["sizes"].items():
        for f, entry in files.items():
            yield int(size), f, entry


def fastest_other(entry, kind, ours):
    """The fastest tool beside ours and the floor whose pixels were right, or None."""
    others = [(t["s"], tool) for tool, t in entry[kind].items()
              if tool not in (ours, FLOOR, *OURS) and t["status"] == "yes"]
    return min(others)[1] if others else None


def decoding_targets(d):
    def verdict(name, cases, limit, at_least):
        # cases: (value, where), value None where ours failed or differed
        failed = {}
        measured = []
        for value, where, status in cases:
            if value is None:
                failed.setdefault(status, []).append(where)
            else:
                measured.append((value, where))
        pick = min if at_least else max
        worst = pick(measured) if measured else None
        ok = bool(measured) and not failed and (worst[0] >= limit if at_least else worst[0] <= limit)
        parts = [f"worst x{worst[0]:.2f} ({worst[1]})"] if worst else []
        parts += [f"{status} on {', '.join(where)}" for status, where in failed.items()]
        return name, ok, "; ".join(parts) or "no data"

    def against(kind, ours, peer, size=None):
        """(ratio, where, ours' status) of every file (of one size); peer None: the fastest
        other, 'floor'."""
        cases = []
        for s, f, e in decoding_cases(d):
            if (size and s != size) or ours not in e[kind]:
                continue
            mine = e[kind][ours]
            if mine["status"] != "yes":
                cases.append((None, f"{f} {s}", mine["status"]))
                continue
            other = fastest_other(e, kind, ours) if peer is None else peer
            if other is None or other not in e[kind] or "s" not in e[kind][other]:
                continue
            ratio = (mine["s"] / e[kind][other]["s"] if other == FLOOR
                     else e[kind][other]["s"] / mine["s"])
            cases.append((ratio, f"{f} {s}" if other == FLOOR or peer else f"{other}, {f} {s}", ""))
        return cases

    sizes = sorted({s for s, _, _ in decoding_cases(d)}, reverse=True)
    verdicts = [
        verdict("`ReadImageFile` at least 2x as fast as Pillow in process, every file",
                against("in_process", OURS_INPROC, PILLOW_INPROC), DECODE_MIN_RATIO, True),
        verdict("`ReadImageFile` at least 2x as fast as Magick++, every file",
                against("in_process", OURS_INPROC, MAGICK_INPROC), DECODE_MIN_RATIO, True),
        verdict("`sgi2pnm` at least 2x the fastest other program, every file",
                against("programs", OURS_PROGRAM, None), DECODE_MIN_RATIO, True),
    ]
    for size in sizes:
        limit = DECODE_FLOOR_MAX.get(size, max(DECODE_FLOOR_MAX.values()))
        verdicts.append(verdict(f"`sgi2pnm` within {limit:g}x the floor, every {size} x {size} file",
                                against("programs", OURS_PROGRAM, FLOOR, size), limit, False))
        verdicts.append(verdict(f"`ReadImageFile` within {limit:g}x the floor in process, every "
                                f"{size} x {size} file",
                                against("in_process", OURS_INPROC, FLOOR, size), limit, False))
    tails = []
    for s, f, e in decoding_cases(d):
        for kind, ours in (("programs", OURS_PROGRAM), ("in_process", OURS_INPROC)):
            t = e[kind][ours]
            who = ours.removesuffix(" (ours)")
            tails.append((t["max"] / t["s"], f"{who}, {f} {s}", "") if t["status"] == "yes"
                         else (None, f"{who} {f} {s}", t["status"]))
    name, ok, figure = verdict(f"slowest of {d['rounds']} runs of ours at most {DECODE_TAIL_MAX:g}x "
                               "the median, every file", tails, DECODE_TAIL_MAX, False)
    # The same figure of the floor and the other tools, timed in the same rounds: how far the
    # machine alone moves a slowest run.
    others = [(t["max"] / t["s"], f"{tool.split()[0]}, {f} {s}") for s, f, e in decoding_cases(d)
              for kind in ("programs", "in_process") for tool, t in e[kind].items()
              if tool not in OURS and t["status"] in ("yes", "floor")]
    if others:
        worst = max(others)
        figure += f"; of the floor and the other tools, worst x{worst[0]:.2f} ({worst[1]})"
    verdicts.append((name, ok, figure))
    return verdicts


def steal_note(load):
    steal = load.get("steal")
    return "" if steal is None else f"; the host held {100 * steal:.1f} % of the time its processors were busy"


def fmt_time(t):
    if t["status"] in ("yes", "floor"):
        return f"{t['s'] * 1e3:.1f}"
    return t["status"]


def decoding_terminal_table(d):
    """A compact table for the terminal: median milliseconds and the ratios the targets read."""
    programs = [OURS_PROGRAM, "ImageMagick convert", "netpbm sgitopnm", "Pillow"]
    inproc = [OURS_INPROC, OURS_INPROC_ONE, PILLOW_INPROC, MAGICK_INPROC]
    head = (f"{'':26s}{'floor':>7s} {'sgi2pnm':>8s}{'convert':>8s}{'sgitopnm':>9s}{'Pillow':>8s} |"
            f"{'floor':>7s} {'ReadImg':>8s}{'1 cpu':>8s}{'Pillow':>8s}{'Magick':>8s} |"
            f"{'/floor':>7s}{'others':>7s}{'Pillow':>7s}{'Magick':>7s}{'tail':>6s}")
    lines = [f"   median ms of {d['rounds']} rounds: as programs | in process (1 cpu: ReadImageFile "
             "on one processor) | ours / floor, fastest other program / ours, Pillow / "
             "ReadImageFile, Magick++ / ReadImageFile, slowest / median of ours", "   " + head]
    for s, f, e in decoding_cases(d):
        p, q = e["programs"], e["in_process"]
        cell = lambda group, tool, w: f"{fmt_time(group[tool]) if tool in group else '-':>{w}s}"

        def ratio(num, den):
            ok = all(t and t["status"] in ("yes", "floor") for t in (num, den))
            return f"{num['s'] / den['s']:7.2f}" if ok else f"{'-':>7s}"
        other = fastest_other(e, "programs", OURS_PROGRAM)
        tails = [t["max"] / t["s"] for t in (p[OURS_PROGRAM], q[OURS_INPROC], q.get(OURS_INPROC_ONE))
                 if t and t["status"] == "yes"]
        lines.append(
            f"   {s:4d} {f:21s}{cell(p, FLOOR, 7)} " + "".join(cell(p, t, w) for t, w in
                                                          zip(programs, (8, 8, 9, 8)))
            + f" |{cell(q, FLOOR, 7)} " + "".join(cell(q, t, 8) for t in inproc) + " |"
            + ratio(p[OURS_PROGRAM], p[FLOOR]) + ratio(p[other] if other else None, p[OURS_PROGRAM])
            + ratio(q.get(PILLOW_INPROC), q[OURS_INPROC]) + ratio(q.get(MAGICK_INPROC), q[OURS_INPROC])
            + (f"{max(tails):6.2f}" if tails else f"{'-':>6s}"))
    lines.append(f"   load average {d['load']['start']:.1f} at the start, "
                 f"{d['load']['end']:.1f} at the end{steal_note(d['load'])}")
    return lines


# ---- Programs with a window ----

class Program:
    """A windowed program of ours whose console reports are collected as they come."""

    def __init__(self, argv, cwd):
        self.proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.reports = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        found = subprocess.run(["xdotool", "search", "--sync", "--name", f"^{WINDOW_TITLE}$"],
                               capture_output=True, text=True, timeout=30).stdout.split()
        if not found:
            self.proc.kill()
            raise RuntimeError(f"no window for {argv[0]}")
        self.window = found[0]

    def _read(self):
        for line in self.proc.stdout:
            m = REPORT.search(line)
            if m:
                self.reports.put(float(m.group(3)))
        self.reports.put(None)

    def next_report(self):
        fps = self.reports.get(timeout=30)
        if fps is None:
            raise RuntimeError("the program ended before its next report")
        return fps

    def keys(self, keys):
        # xdotool's status is not looked at: with no window manager it reports a failed focus
        # query after sending the keys all the same. close() checks that keys arrive.
        if keys:
            subprocess.run(["xdotool", "key", "--window", self.window, *keys],
                           stderr=subprocess.DEVNULL)

    def close(self):
        # Esc runs the Exit command: a clean exit also proves the keys reached the program.
        self.keys(["Escape"])
        try:
            status = self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise RuntimeError("the program did not take the Esc key: keys are not delivered")
        if status != 0:
            raise RuntimeError(f"the program ended with status {status}")


def keys_between(old, new):
    """Keys that take the demo from state old to new: (model, style, mode, block)."""
    keys = ["e"] * ((MODELS.index(new[0]) - MODELS.index(old[0])) % 3)
    keys += ["m"] * ((STYLES[new[1]] - STYLES[old[1]]) % 3)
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
    for r in range(rounds):
        for model in models:
            ceiling += ceiling_sample(build, 1)
            prog = Program([str(build / "engine")], build)
            state = ("V-6", "solid", "immediate", False)
            for case in snake(model, reverse=r % 2 == 1):
                prog.keys(keys_between(state, case))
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


def bench_startup(build, work, quick):
    runs = 5 if quick else 21
    log(f"== start-up: exec to the first swap, {runs} runs each, interleaved with the ceiling")
    shim = build / "bench/libstartup_stamp.so"
    env = dict(os.environ, LD_PRELOAD=str(shim))
    times = {"engine": [], "ceiling": []}
    phases = {"engine": {}, "ceiling": {}}
    for i in range(runs):
        order = ["engine", "ceiling"] if i % 2 == 0 else ["ceiling", "engine"]
        for name in order:
            exe = build / ("engine" if name == "engine" else "bench/ceiling")
            start = time.monotonic_ns()
            done = subprocess.run([str(exe)], cwd=build, env=env, capture_output=True, text=True,
                                  timeout=30)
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
    result = {"engine_ms": median(times["engine"]), "ceiling_ms": median(times["ceiling"]),
              "runs": runs, "texture": texture, "texture_size": f"{x} x {y}, {z} channels",
              "phases": {n: {p: median(v) for p, v in ph.items()} for n, ph in phases.items()}}
    log(f"   engine {result['engine_ms']:.1f} ms, ceiling {result['ceiling_ms']:.1f} ms "
        f"(texture {texture}: {result['texture_size']})")
    return result


# ---- Report ----

def fmt_case(case):
    return case[0], case[1], case[2], "shown" if case[3] else "hidden"


def decoding_tables(d):
    """The decoding section: per size, a table of the programs and one of the in-process reads."""
    def cell(t):
        return fmt_time(t) if t else "not built"

    def ratio(num, den):
        ok = num and den and all(t["status"] in ("yes", "floor") for t in (num, den))
        return f"{num['s'] / den['s']:.2f}" if ok else ""

    def tail(t):
        return f"{t['max'] / t['s']:.2f}" if t["status"] == "yes" else ""

    rows = [f"Median of {d['rounds']} interleaved rounds, in ms; load average "
            f"{d['load']['start']:.1f} when the part began, {d['load']['end']:.1f} when it ended"
            f"{steal_note(d['load'])}. \"/ floor\": the tool's "
            "median over the floor's; \"/ ours\": a peer's median over ours; \"slowest / median\": "
            "of ours. \"fails\" or \"differs\": the tool's check run failed or gave other pixels "
            "than the written image, and the tool was not timed on that file."]
    notes = []
    for size in sorted({s for s, _, _ in decoding_cases(d)}, reverse=True):
        rows += ["", f"**{size} x {size}, as programs** (decode, write the PGM or PPM to "
                 "`/dev/null`):", "",
                 "| File | floor | `sgi2pnm` | / floor | slowest / median | ImageMagick `convert` "
                 "| netpbm `sgitopnm` | Pillow | fastest other / ours |",
                 "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for s, f, e in decoding_cases(d):
            if s != size:
                continue
            p = e["programs"]
            other = fastest_other(e, "programs", OURS_PROGRAM)
            label = (f"{f} ({e['channels']} ch{', 16-bit' if e['bits'] == 16 else ''}, "
                     f"{e['bytes'] / 1e6:.1f} MB)")
            rows.append(f"| {label} | {cell(p[FLOOR])} | {cell(p[OURS_PROGRAM])} | "
                        f"{ratio(p[OURS_PROGRAM], p[FLOOR])} | {tail(p[OURS_PROGRAM])} | "
                        f"{cell(p['ImageMagick convert'])} | {cell(p['netpbm sgitopnm'])} | "
                        f"{cell(p['Pillow'])} | {ratio(p.get(other), p[OURS_PROGRAM])} |")
        rows += ["", f"**{size} x {size}, in process** (decode into memory, no process start-up; "
                 "\"one processor\": the same harness held to one processor, where `ReadImageFile` "
                 "decodes on the calling thread alone):",
                 "", "| File | floor | `ReadImageFile` | / floor | slowest / median | one processor "
                 "| / floor | slowest / median | Pillow `Image.open().load()` | / ours | / ours on "
                 "one processor | Magick++ `Image.read()` | / ours |",
                 "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for s, f, e in decoding_cases(d):
            if s != size:
                continue
            q = e["in_process"]
            mine, one = q[OURS_INPROC], q.get(OURS_INPROC_ONE)
            rows.append(f"| {f} | {cell(q[FLOOR])} | {cell(mine)} | {ratio(mine, q[FLOOR])} | "
                        f"{tail(mine)} | {cell(one)} | {ratio(one, q[FLOOR])} | "
                        f"{tail(one) if one else ''} | {cell(q[PILLOW_INPROC])} | "
                        f"{ratio(q[PILLOW_INPROC], mine)} | {ratio(q[PILLOW_INPROC], one)} | "
                        f"{cell(q.get(MAGICK_INPROC))} | {ratio(q.get(MAGICK_INPROC), mine)} |")
        for s, f, e in decoding_cases(d):
            for kind in ("programs", "in_process"):
                for tool, t in e[kind].items():
                    if s == size and t["status"] not in ("yes", "floor"):
                        notes.append(f"- {f}, {s} x {s}, {tool}: {t['status']}: {t['note']}")
    rows += ["", "Every tool, ours included, gave the written image's pixels on every file "
             "(16-bit output compared by its high bytes)." if not notes else
             "Every tool gave the written image's pixels (16-bit output compared by its high "
             "bytes), except:", ""] + notes
    return "\n".join(rows).rstrip()


def decoding_headline(d):
    def span(values, digits=1):
        return f"{min(values):.{digits}f} to {max(values):.{digits}f}" if values else "no"

    programs, floors, pillow, pillow_one, magick, broken = [], [], [], [], [], set()
    for s, f, e in decoding_cases(d):
        p, q = e["programs"], e["in_process"]
        if p[OURS_PROGRAM]["status"] == "yes":
            other = fastest_other(e, "programs", OURS_PROGRAM)
            if other:
                programs.append(p[other]["s"] / p[OURS_PROGRAM]["s"])
            floors.append(p[OURS_PROGRAM]["s"] / p[FLOOR]["s"])
        else:
            broken.add(f)
        if q[OURS_INPROC]["status"] == "yes":
            for peer, into in ((PILLOW_INPROC, pillow), (MAGICK_INPROC, magick)):
                if q.get(peer, {}).get("status") == "yes":
                    into.append(q[peer]["s"] / q[OURS_INPROC]["s"])
        else:
            broken.add(f)
        one = q.get(OURS_INPROC_ONE)
        if one and one["status"] == "yes" and q.get(PILLOW_INPROC, {}).get("status") == "yes":
            pillow_one.append(q[PILLOW_INPROC]["s"] / one["s"])
    sizes = " and ".join(f"{s} x {s}" for s in sorted({s for s, _, _ in decoding_cases(d)}))
    return (f"`sgi2pnm` decodes the {sizes} files {span(programs, 2)} times as fast as the fastest "
            f"other program, at {span(floors, 2)} times the floor, and `ReadImageFile` "
            f"{span(pillow, 2)} times as fast as Pillow in process ({span(pillow_one, 2)} on one "
            f"processor) and {span(magick, 2)} times Magick++" + (f" (not counting {', '.join(sorted(broken))}, where ours fails or "
                          "differs)" if broken else ""))


def binding_tables(res):
    b = res["binding"]
    g = b.get("glew")
    rows = [
        f"On {b['gl_version']}, {b['lookups']} lookups, {b['extensions_reported']} extensions "
        f"reported. Repeated calls: each binding and its floor called alternately in one process, "
        f"{b['pair_rounds']} times each; the medians of the times, and the median of the "
        f"{b['pair_rounds']} ratios, in wall time and in the calling thread's CPU time.",
        "",
        "| Repeated call | Wall | Ratio | Thread CPU | Ratio |",
        "|---|---:|---:|---:|---:|",
        f"| raw glXGetProcAddressARB floor (same names, same order) | {b['floor_us']:.0f} us | "
        f"1.00 | {b['floor_cpu_us']:.0f} us | 1.00 |",
        f"| `BindGLEntryPoints` | {b['bind_us']:.0f} us | {b['ratio']:.3f} | "
        f"{b['bind_cpu_us']:.0f} us | {b['cpu_ratio']:.3f} |",
    ]
    if g:
        rows += [
            f"| GLEW's floor: glXGetProcAddressARB for the {g['lookups']} names `glewInit` asks | "
            f"{g['floor_us']:.0f} us | 1.00 | {g['floor_cpu_us']:.0f} us | 1.00 |",
            f"| `glewInit` (static GLEW) | {g['init_us']:.0f} us | {g['ratio']:.3f} | "
            f"{g['init_cpu_us']:.0f} us | {g['cpu_ratio']:.3f} |",
        ]
    rows += [
        "",
        f"Extension detection (Google Benchmark, median of repetitions): `DetectGLExtensions` "
        f"takes {b['detect_us']:.0f} us ({b['detect_us'] / b['floor_us']:.3f} of the floor), of "
        f"which the driver's calls it must make (glGetIntegerv, then glGetStringi for each index, "
        f"with nothing done with the answers) take {b['query_floor_us']:.0f} us "
        f"({b['query_floor_us'] / b['floor_us']:.3f}).",
        "",
        f"The first call in a fresh process (median of {b['cold_runs']} processes each, "
        "interleaved), which is what start-up pays, since every name is new to libglvnd then:",
        "",
        "| First call in a process | Wall | Ratio | Thread CPU | Ratio |",
        "|---|---:|---:|---:|---:|",
        f"| raw glXGetProcAddressARB floor | {b['cold_floor_us']:.0f} us | 1.00 | "
        f"{b['cold_floor_cpu_us']:.0f} us | 1.00 |",
        f"| `BindGLEntryPoints` | {b['cold_bind_us']:.0f} us | {b['cold_ratio']:.3f} | "
        f"{b['cold_bind_cpu_us']:.0f} us | {b['cold_cpu_ratio']:.3f} |",
    ]
    if g:
        rows += [f"| GLEW's floor | {g['cold_floor_us']:.0f} us | 1.00 | "
                 f"{g['cold_floor_cpu_us']:.0f} us | 1.00 |",
                 f"| `glewInit` | {g['cold_init_us']:.0f} us | {g['cold_ratio']:.3f} | "
                 f"{g['cold_init_cpu_us']:.0f} us | {g['cold_cpu_ratio']:.3f} |"]
    out = {"binding": "\n".join(rows)}

    f = res.get("footprint")
    if not f:
        out["footprint"] = "Not measured in this run."
        return out
    names = {"binding": "`BindGLEntryPoints` (gl_binding)", "glew": "`glewInit` (static GLEW)"}
    rows = ["| Program | File | Over the empty program | `size -A` total | "
            + " | ".join(f"`{s}`" for s in FOOTPRINT_SECTIONS) + " |",
            "|---|---:|---:|---:|" + "---:|" * len(FOOTPRINT_SECTIONS)]
    for name, p in f["programs"].items():
        label = names.get(name, "empty `main`")
        rows.append(f"| {label} | {p['file_bytes']:,} | {p['share_bytes']:,} | {p['size_total']:,} | "
                    + " | ".join(f"{p['sections'][s]:,}" for s in FOOTPRINT_SECTIONS) + " |")
    c = f["compile"]
    pie = all(p["pie"] for p in f["programs"].values())
    rows += ["", ("Bytes; every program is a stripped position-independent executable. " if pie
                  else "Bytes. NOT every program is position-independent, so the rows do not "
                       "compare. ") +
             f"Header compile cost: the build's command (`{c['command']}`) on a file that "
             f"only includes the header, against the same on an empty file: the compiler's CPU "
             f"and wall time, median of {c['rounds']} interleaved rounds, and the instructions it "
             f"executes (valgrind, all its processes), which do not depend on the load:", "",
             "| Header | Compiler CPU | Over empty | Wall | Over empty | Instructions | Over empty |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for name, h in c["files"].items():
        rows.append(f"| {'(empty file)' if name == 'empty' else '`' + name + '`'} | "
                    f"{h['cpu_ms']:.1f} ms | +{h['cpu_over_empty_ms']:.1f} ms | "
                    f"{h['wall_ms']:.1f} ms | +{h['wall_over_empty_ms']:.1f} ms | "
                    f"{h['instructions'] / 1e6:.1f} M | +{h['instructions_over_empty'] / 1e6:.1f} M |")
    out["footprint"] = "\n".join(rows)
    return out


def tables(res):
    out = binding_tables(res)
    b = res["binding"]
    fp = res.get("footprint", {}).get("programs", {})

    fr = res["frame_rate"]
    cost = res["frame_cost"]["cost_us"]
    rows = ["| Model | Style | Mode | Block | Median FPS | / ceiling | lists / immediate | own CPU share |",
            "|---|---|---|---|---:|---:|---:|---:|"]
    for model in MODELS:
        for style in STYLES:
            for block in (False, True):
                for mode in MODES:
                    case = (model, style, mode, block)
                    if case not in fr["cases"]:
                        continue
                    f = fr["cases"][case]["fps"]
                    imm = fr["cases"].get((model, style, "immediate", block), {}).get("fps")
                    dl = f / imm if mode == "lists" and imm else None
                    share = (cost[(model, block)] * 1e-6 * f if mode == "immediate"
                             and (model, block) in cost else None)
                    rows.append("| " + " | ".join(fmt_case(case)) + f" | {f:.1f} | "
                                f"{f / fr['ceiling_fps']:.3f} | "
                                f"{'' if dl is None else f'{dl:.2f}'} | "
                                f"{'' if share is None else f'{share * 100:.1f} %'} |")
    out["frame_rate"] = "\n".join(
        [f"Ceiling (`bench/ceiling`: same window and visual, clear and swap only): "
         f"**{fr['ceiling_fps']:.1f} FPS** (median of {len(fr['ceiling_samples'])} sessions "
         "spread over the run).", ""] + rows)

    fc = res["frame_cost"]
    rows = ["| Model | Block | Own CPU per frame | Frame time, solid immediate | Share |",
            "|---|---|---:|---:|---:|"]
    for (model, block), us in sorted(cost.items(), key=lambda kv: (MODELS.index(kv[0][0]), kv[0][1])):
        f = fr["cases"].get((model, "solid", "immediate", block), {}).get("fps")
        if f:
            rows.append(f"| {model} | {'shown' if block else 'hidden'} | {us:.1f} us | "
                        f"{1e3 / f:.2f} ms | {us * 1e-3 * f / 1e3 * 100:.1f} % |")
        else:
            rows.append(f"| {model} | {'shown' if block else 'hidden'} | {us:.1f} us | | |")
    out["frame_cost"] = "\n".join(
        rows + ["", f"One call through a slot (to libglvnd's do-nothing table): "
                    f"{fc['slot_call_ns']:.1f} ns."])

    d = res["decoding"]
    out["decoding"] = decoding_tables(d)

    shares = [cost[(c[0], c[3])] * 1e-6 * v["fps"] * 100 for c, v in fr["cases"].items()
              if c[2] == "immediate" and (c[0], c[3]) in cost]
    dl = sorted(v["fps"] / fr["cases"][(c[0], c[1], "immediate", c[3])]["fps"]
                for c, v in fr["cases"].items() if c[2] == "lists")
    st = res["startup"]
    out["headline"] = (
        f"Headline ratios of this run: the program's own CPU work is {min(shares):.1f} to "
        f"{max(shares):.1f} % of a frame; {decoding_headline(d)}; `BindGLEntryPoints` costs "
        f"{b['ratio']:.2f} times its lookup floor when "
        f"repeated and {b['cold_ratio']:.2f} times on the first call in a process"
        + (f", and adds {fp['binding']['share_bytes']:,} bytes to a program "
           f"({fp['binding']['rela_bytes'] - fp['empty']['rela_bytes']:,} of relocations) "
           f"against static GLEW's {fp['glew']['share_bytes']:,} "
           f"({fp['glew']['rela_bytes'] - fp['empty']['rela_bytes']:,})"
           if {"binding", "glew", "empty"} <= fp.keys() else "")
        + f"; display "
        f"lists run at {dl[0]:.2f} to {dl[-1]:.2f} times the immediate-mode rate (median "
        f"{statistics.median(dl):.2f}), level on this software driver; start-up takes "
        f"{st['engine_ms']:.0f} ms, {st['engine_ms'] - st['ceiling_ms']:.0f} ms more than the bare "
        f"window of `bench/ceiling` ({st['ceiling_ms']:.0f} ms).")

    s = res["startup"]
    out["startup"] = "\n".join([
        f"Median of {s['runs']} runs each, interleaved; texture {s['texture']} "
        f"({s['texture_size']}).", "",
        "| Program | exec to first swap done | Ratio |", "|---|---:|---:|",
        f"| `bench/ceiling` (window, bind, clear, swap) | {s['ceiling_ms']:.1f} ms | 1.00 |",
        f"| `engine` | {s['engine_ms']:.1f} ms | {s['engine_ms'] / s['ceiling_ms']:.2f} |",
        "", "Where the time goes: median milliseconds from exec until each step has returned.", "",
        "| Step | `bench/ceiling` | `engine` |", "|---|---:|---:|",
    ] + [f"| {label} | {s['phases']['ceiling'].get(key, float('nan')):.1f} | "
         f"{s['phases']['engine'].get(key, float('nan')):.1f} |".replace("nan", "")
         for key, label in [("loaded", "libraries loaded and relocated"),
                            ("window", "glutCreateWindow (X connection, visual, GL context)"),
                            ("image", "texture file read (BindGLEntryPoints, menu, quadric before it)"),
                            ("mipmaps", "gluBuild2DMipmaps of the texture"),
                            ("loop", "set-up done, glutMainLoop entered"),
                            ("swap called", "first frame composed, glutSwapBuffers called")]]
        + [f"| first swap done | {s['ceiling_ms']:.1f} | {s['engine_ms']:.1f} |"])
    return out


def binding_targets(res):
    b = res["binding"]
    verdicts = [
        (f"BindGLEntryPoints within {BIND_MAX_RATIO:.2f}x the raw lookup floor (repeated binding)",
         b["ratio"] <= BIND_MAX_RATIO,
         f"x{b['ratio']:.3f} (thread CPU x{b['cpu_ratio']:.3f})"),
        (f"BindGLEntryPoints within {BIND_COLD_MAX_RATIO:.2f}x the raw lookup floor (first call "
         "in a process)", b["cold_ratio"] <= BIND_COLD_MAX_RATIO,
         f"x{b['cold_ratio']:.3f} (thread CPU x{b['cold_cpu_ratio']:.3f})")]
    f = res.get("footprint")
    if not f:
        return verdicts + [("binding footprint and header cost", False, "not measured")]
    p = f["programs"]["binding"]
    h = f["compile"]["files"]["gl_binding.h"]
    verdicts += [
        (f"the binding adds at most {FOOTPRINT_MAX_BYTES:,} bytes to a stripped PIE program",
         p["share_bytes"] <= FOOTPRINT_MAX_BYTES, f"{p['share_bytes']:,} bytes"),
        (f"of it, relocations (.rela.dyn) under {RELOCATION_MAX_BYTES:,} bytes",
         p["rela_bytes"] < RELOCATION_MAX_BYTES,
         f"{p['rela_bytes']:,} bytes, {p['rela_bytes'] - f['programs']['empty']['rela_bytes']:,} "
         "more than the empty program"),
        (f"gl_binding.h costs no more to compile than before, +{HEADER_MAX_INSTRUCTIONS / 1e6:.1f} M "
         "instructions over an empty file", h["instructions_over_empty"] <= HEADER_MAX_INSTRUCTIONS,
         f"+{h['instructions_over_empty'] / 1e6:.1f} M instructions, "
         f"+{h['cpu_over_empty_ms']:.1f} ms of compiler CPU")]
    return verdicts


def targets(res):
    verdicts = []
    verdicts += decoding_targets(res["decoding"])
    verdicts += binding_targets(res)
    fr, cost = res["frame_rate"]["cases"], res["frame_cost"]["cost_us"]
    shares = [cost[(c[0], c[3])] * 1e-6 * v["fps"] for c, v in fr.items() if c[2] == "immediate"]
    verdicts.append(("own CPU below 10% of the frame time in every immediate case",
                     bool(shares) and max(shares) < CPU_MAX_FRACTION,
                     f"at most {max(shares) * 100:.1f} %" if shares else "no data"))
    ratios = [(v["fps"] / fr[(c[0], c[1], "immediate", c[3])]["fps"], c)
              for c, v in fr.items() if c[2] == "lists"]
    low = min(ratios) if ratios else (0, None)
    verdicts.append(("display lists at least as fast as immediate mode, every model and style",
                     bool(ratios) and low[0] >= 1.0,
                     f"lowest lists/immediate {low[0]:.2f} ({' '.join(fmt_case(low[1]))})"
                     if low[1] else "no data"))
    s = res["startup"]
    verdicts.append(("start-up to first frame under 150 ms", s["engine_ms"] < STARTUP_MAX_MS,
                     f"{s['engine_ms']:.1f} ms"))
    return verdicts


def plot(res, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import ScalarFormatter

    fig = plt.figure(figsize=(15, 9))
    grid = fig.add_gridspec(2, 3, height_ratios=[1.15, 1])

    fr = res["frame_rate"]
    ax = fig.add_subplot(grid[0, 0:2])
    groups = [(m, s, b) for m in MODELS for s in STYLES for b in (False, True)
              if (m, s, "immediate", b) in fr["cases"]]
    xs = range(len(groups))
    for k, mode in enumerate(MODES):
        ax.bar([x + (k - 0.5) * 0.4 for x in xs],
               [fr["cases"][(m, s, mode, b)]["fps"] for m, s, b in groups], 0.4,
               label="display lists" if mode == "lists" else "immediate mode")
    ax.axhline(fr["ceiling_fps"], color="k", linestyle="--",
               label=f"ceiling, clear + swap only ({fr['ceiling_fps']:.0f} FPS)")
    ax.set_yscale("log")
    ax.set_ylim(50, fr["ceiling_fps"] * 1.6)
    ax.yaxis.set_major_formatter(ScalarFormatter())
    ax.set_xticks(list(xs))
    ax.set_xticklabels([f"{m}\n{s}\n{'block' if b else 'no block'}" for m, s, b in groups],
                       fontsize=8)
    ax.set_ylabel("frames per second (log scale)")
    ax.set_title("1. Frame rate, 800 x 500, Mesa llvmpipe under Xvfb (median FPS)")
    ax.legend(fontsize=8, loc="upper right", ncol=3)

    ax = fig.add_subplot(grid[0, 2])
    d = res["decoding"]
    cases = list(decoding_cases(d))
    bars = [("programs", OURS_PROGRAM, "sgi2pnm"), ("programs", None, "fastest other program"),
            ("in_process", OURS_INPROC, "ReadImageFile"),
            ("in_process", OURS_INPROC_ONE, "ReadImageFile, one processor"),
            ("in_process", PILLOW_INPROC, "Pillow in process"),
            ("in_process", MAGICK_INPROC, "Magick++ in process")]
    width = 0.8 / len(bars)
    for k, (kind, tool, label) in enumerate(bars):
        xs, ys = [], []
        for i, (s, f, e) in enumerate(cases):
            name = tool or fastest_other(e, kind, OURS_PROGRAM)
            t, floor = e[kind].get(name), e[kind][FLOOR]
            at = i + (k - (len(bars) - 1) / 2) * width
            if t and t["status"] == "yes" and floor["status"] == "floor":
                xs.append(at)
                ys.append(t["s"] / floor["s"])
            elif tool in OURS and t:  # ours must not vanish silently
                ax.text(at, 0.05, t["status"], rotation=90, fontsize=5, ha="center", va="bottom",
                        color=f"C{k}")
        ax.bar(xs, ys, width, label=label, color=f"C{k}")
    for limit in sorted(set(DECODE_FLOOR_MAX.values())):
        ax.axhline(limit, color="r", linestyle=":", linewidth=0.8)
    ax.set_ylim(0, None)
    ax.set_xticks(range(len(cases)))
    short = {f: f.replace(".rgb", "").replace("_rle", "").replace("rgb_", "") for f in DECODE_FILES}
    ax.set_xticklabels([f"{short.get(f, f)}\n{s}" for s, f, _ in cases], fontsize=6, rotation=90)
    ax.set_ylabel("median time / the floor's (lower is better)")
    ax.set_title("3. SGI decoding against the floor (dotted: targets)")
    ax.legend(fontsize=6)

    ax = fig.add_subplot(grid[1, 0])
    b = res["binding"]
    pairs = [("repeated", b["floor_us"], b["bind_us"]),
             ("first call\nin a process", b["cold_floor_us"], b["cold_bind_us"])]
    for i, (label, floor, bind) in enumerate(pairs):
        ax.bar(i - 0.2, floor, 0.4, color="#888", label="raw lookup floor" if i == 0 else None)
        ax.bar(i + 0.2, bind, 0.4, color="C0", label="BindGLEntryPoints" if i == 0 else None)
        ax.text(i + 0.2, bind, f"x{bind / floor:.2f}", ha="center", va="bottom", fontsize=8)
    labels = [p[0] for p in pairs]
    g = b.get("glew")
    if g:
        for i, (floor, init) in enumerate([(g["floor_us"], g["init_us"]),
                                           (g["cold_floor_us"], g["cold_init_us"])]):
            ax.bar(2 + i - 0.2, floor, 0.4, color="#bbb", label="GLEW's floor" if i == 0 else None)
            ax.bar(2 + i + 0.2, init, 0.4, color="C3", label="glewInit" if i == 0 else None)
            ax.text(2 + i + 0.2, init, f"x{init / floor:.2f}", ha="center", va="bottom", fontsize=8)
        labels += ["GLEW\nrepeated", "GLEW\nfirst call"]
    ax.set_xticks(range(len(labels)))
    ax.set_xticklabels(labels, fontsize=8)
    ax.set_ylabel("microseconds")
    ax.set_title(f"4. GL binding, {b['lookups']} lookups (targets x{BIND_MAX_RATIO:.2f}, "
                 f"x{BIND_COLD_MAX_RATIO:.2f})")
    ax.legend(fontsize=7)

    ax = fig.add_subplot(grid[1, 1])
    s = res["startup"]
    steps = [("loaded", "libraries loaded"), ("window", "window and context"),
             ("loop", "set-up (binding, menu, texture)"), ("swap called", "first frame"),
             (None, "first swap")]
    for i, prog in enumerate(["ceiling", "engine"]):
        ph = dict(s["phases"][prog])
        ph[None] = s[f"{prog}_ms"]
        bottom = 0.0
        for k, (key, label) in enumerate(steps):
            top = ph.get(key, bottom)
            ax.bar(i, top - bottom, 0.5, bottom=bottom, color=f"C{k}", label=label if i == 0 else None)
            bottom = top
        ax.text(i, bottom, f"{bottom:.0f} ms", ha="center", va="bottom", fontsize=8)
    ax.axhline(STARTUP_MAX_MS, color="r", linestyle=":", label="target: 150 ms")
    ax.set_ylim(0, max(STARTUP_MAX_MS, s["engine_ms"], s["ceiling_ms"]) * 1.6)  # room for the legend
    ax.set_xticks([0, 1])
    ax.set_xticklabels(["bench/ceiling", "engine"])
    ax.set_ylabel("ms from exec")
    ax.set_title("5. Start-up to the first swap (median)")
    ax.legend(fontsize=7, loc="upper left")

    ax = fig.add_subplot(grid[1, 2])
    cost = res["frame_cost"]["cost_us"]
    keys = sorted(cost, key=lambda k: (MODELS.index(k[0]), k[1]))
    shares = []
    for model, block in keys:
        f = fr["cases"].get((model, "solid", "immediate", block), {}).get("fps")
        shares.append(cost[(model, block)] * 1e-6 * f * 100 if f else 0)
    ax.bar(range(len(keys)), shares, color="C2")
    for i, (key, share) in enumerate(zip(keys, shares)):
        ax.text(i, share, f"{cost[key]:.0f} us", ha="center", va="bottom", fontsize=7)
    ax.axhline(CPU_MAX_FRACTION * 100, color="r", linestyle=":", label="target: below 10 %")
    ax.set_ylim(0, CPU_MAX_FRACTION * 100 * 1.2)
    ax.set_xticks(range(len(keys)))
    ax.set_xticklabels([f"{m}\n{'block' if b else ''}" for m, b in keys], fontsize=8)
    ax.set_ylabel("% of the frame time (solid, immediate)")
    ax.set_title("2. The program's own CPU per frame")
    ax.legend(fontsize=7)

    fig.tight_layout()
    fig.savefig(path, dpi=80)
    plt.close(fig)


def fill_markdown(md_path, sections, verdicts, command, started, duration, load):
    text = md_path.read_text()
    sections = dict(sections)
    sections["summary"] = "\n".join(
        [f"Run of {started} UTC, {duration / 60:.1f} minutes, on {os.cpu_count()} cores, load "
         f"average {load['start']:.1f} at the start and {load['end']:.1f} at the end: `{command}`", "",
         "| Target | Result | Figure |", "|---|---|---|"] +
        [f"| {name} | {'holds' if ok else 'missed'} | {figure} |" for name, ok, figure in verdicts])
    for name, body in sections.items():
        pattern = re.compile(rf"(<!-- bench:{name} -->\n)(?:.*?\n)?(<!-- /bench:{name} -->)", re.S)
        if not pattern.search(text):
            raise RuntimeError(f"{md_path} has no markers for {name}")
        text = pattern.sub(lambda m: m.group(1) + body + "\n" + m.group(2), text)
    md_path.write_text(text)


def load_saved(saved):
    """Results as run_all measured them, from their JSON form."""
    res = {k: saved[k] for k in ("binding", "decoding", "startup", "footprint") if k in saved}
    fr = dict(saved["frame_rate"])
    cases = {}
    for key, v in fr["cases"].items():
        model, style, mode, block = key.split(" / ")
        cases[(model, style, mode, block == "shown")] = v
    fr["cases"] = cases
    res["frame_rate"] = fr
    fc = dict(saved["frame_cost"])
    fc["cost_us"] = {(k.split(" / ")[0], k.endswith("shown")): v for k, v in fc["cost_us"].items()}
    res["frame_cost"] = fc
    return res


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build directory")
    parser.add_argument("--quick", action="store_true",
                        help="a short trial of every part (small images, one model); "
                             "writes nothing into BENCHMARKS.md")
    parser.add_argument("--rounds", type=int, default=3,
                        help="frame-rate rounds; each adds about 4.5 minutes")
    parser.add_argument("--render", action="store_true",
                        help="no measuring: rewrite BENCHMARKS.md and the plot from bench/last-run.json")
    parser.add_argument("--only", default="", help="comma-separated parts to run (trial runs)")
    args = parser.parse_args()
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
        for name, ok, figure in targets(res):
            log(f"   {'holds ' if ok else 'missed'}  {name}: {figure}")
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
            res["decoding"] = bench_decoding(build, work, args.quick)
        if wanted("startup"):
            res["startup"] = bench_startup(build, work, args.quick)
        if wanted("frame_rate"):
            res["frame_rate"] = bench_frame_rate(build, args.quick, args.rounds)
        if wanted("tracing"):  # its own script, which writes its own section
            subprocess.run([sys.executable, str(ROOT / "bench/trace_bench.py"), "--build",
                            str(build)] + (["--no-markdown", "--rounds", "2"] if args.quick else []),
                           check=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    duration = time.monotonic() - t0
    if parts is not None:
        if "binding" in res:  # a trial of the binding's parts: show their tables
            for name, body in binding_tables(res).items():
                log(f"-- {name}\n{body}")
            for name, ok, figure in binding_targets(res):
                log(f"   {'holds ' if ok else 'missed'}  {name}: {figure}")
        return 0
    verdicts = targets(res)
    log("== targets")
    for name, ok, figure in verdicts:
        log(f"   {'holds ' if ok else 'missed'}  {name}: {figure}")
    if args.quick:
        tables(res)
        plot(res, work.parent / "engine-bench-quick.png")
        log(f"   trial plot: {work.parent / 'engine-bench-quick.png'}")
        return 0
    raw = {k: v for k, v in res.items()}
    load["end"] = os.getloadavg()[0]
    raw.update(command="bench/run-all.sh", started=started, duration_s=duration, load=load)
    raw["frame_rate"] = dict(res["frame_rate"], cases={" / ".join(fmt_case(c)): v
                                                       for c, v in res["frame_rate"]["cases"].items()})
    raw["frame_cost"] = dict(res["frame_cost"], cost_us={f"{m} / block {'shown' if b else 'hidden'}": v
                                                         for (m, b), v in res["frame_cost"]["cost_us"].items()})
    (ROOT / "bench/last-run.json").write_text(json.dumps(raw, indent=1) + "\n")
    plot(res, ROOT / "bench/benchmarks.png")
    fill_markdown(ROOT / "BENCHMARKS.md", tables(res), verdicts, "bench/run-all.sh", started, duration,
                  load)
    log(f"wrote BENCHMARKS.md, bench/benchmarks.png and bench/last-run.json in {duration / 60:.1f} min")
    return 0


if __name__ == "__main__":
    sys.exit(main())
