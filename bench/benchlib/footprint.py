"""The footprint part: what the binding adds to a stripped PIE program, and what its header
costs to compile."""
import json
import os
import re
import subprocess
import time
from pathlib import Path

from .common import ROOT, interleaved, log, median

FOOTPRINT_MAX_BYTES = 300_000   # what the binding adds to a stripped PIE program
RELOCATION_MAX_BYTES = 16_000   # of it, .rela.dyn
# gl_binding.h's compile cost over an empty file before its tables were made relocation-free
# (gl_binding.h, gl_api.h and gl_names.h of commit 3ad87e9), in instructions of g++ 12.2, which
# unlike times do not depend on the load: 337,277,101 against 20,175,871 for the empty file.
HEADER_MAX_INSTRUCTIONS = 317_101_230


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
    cpu, wall = interleaved(files, rounds, compile_ms)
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


def footprint_tables(res):
    f = res.get("footprint")
    if not f:
        return {"footprint": "Not measured in this run."}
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
    return {"footprint": "\n".join(rows)}


def footprint_targets(res):
    f = res.get("footprint")
    if not f:
        return [("binding footprint and header cost", False, "not measured")]
    p = f["programs"]["binding"]
    h = f["compile"]["files"]["gl_binding.h"]
    return [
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


