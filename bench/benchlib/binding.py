"""The binding part: BindGLEntryPoints and glewInit against their raw lookup floors, repeated
and as the first call in a process, and extension detection."""
import re
import subprocess

from .common import interleaved, log, median, run_gbench

BIND_MAX_RATIO = 1.10        # BindGLEntryPoints / raw lookups, repeated binding
BIND_COLD_MAX_RATIO = 1.15   # the same, first call in a process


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


def against_floor(label, repeated, cold, cold_cpu, what, floor):
    """A binding's fields beside its floor's: the repeated pairs, then the medians and ratios of
    the first calls, whose runs are cold[what] and cold[floor]. `label` names the binding's own
    fields ("bind": bind_us, cold_bind_us, ...)."""
    fields = {
        f"{label}_us": repeated["us"], f"{label}_cpu_us": repeated["cpu_us"],
        "floor_us": repeated["floor_us"], "floor_cpu_us": repeated["floor_cpu_us"],
        "ratio": repeated["ratio"], "cpu_ratio": repeated["cpu_ratio"],
        f"cold_{label}_us": median(cold[what]), "cold_floor_us": median(cold[floor]),
        f"cold_{label}_cpu_us": median(cold_cpu[what]),
        "cold_floor_cpu_us": median(cold_cpu[floor]),
    }
    fields["cold_ratio"] = fields[f"cold_{label}_us"] / fields["cold_floor_us"]
    fields["cold_cpu_ratio"] = fields[f"cold_{label}_cpu_us"] / fields["cold_floor_cpu_us"]
    return fields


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
    cold, cold_cpu = interleaved(runs, 5 if quick else 21, cold_us)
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
        "detect_us": detect["us"], "query_floor_us": query["us"], "cold_runs": len(cold["bind"]),
        **against_floor("bind", bind, cold, cold_cpu, "bind", "floor"),
    }
    log(f"   bind {result['bind_us']:.0f} us, floor {result['floor_us']:.0f} us, ratio "
        f"{result['ratio']:.3f}; detection {result['detect_us']:.0f} us "
        f"(driver's share {result['query_floor_us']:.0f} us); first call in a process: bind "
        f"{result['cold_bind_us']:.0f} us, floor {result['cold_floor_us']:.0f} us, ratio "
        f"{result['cold_ratio']:.2f} (thread CPU {result['cold_cpu_ratio']:.2f})")
    if glew:
        init = pairs([glew, "--pairs", rounds])
        g = result["glew"] = {
            "lookups": sum(1 for _ in open(glew_names)),
            **against_floor("init", init, cold, cold_cpu, "glew", "glew_floor"),
        }
        log(f"   glewInit {g['init_us']:.0f} us, its floor {g['floor_us']:.0f} us "
            f"({g['lookups']} lookups), ratio {g['ratio']:.3f}; first call: "
            f"{g['cold_init_us']:.0f} us against {g['cold_floor_us']:.0f} us, ratio "
            f"{g['cold_ratio']:.2f} (thread CPU {g['cold_cpu_ratio']:.2f})")
    return result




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
    return {"binding": "\n".join(rows)}


def binding_targets(res):
    b = res["binding"]
    return [
        (f"BindGLEntryPoints within {BIND_MAX_RATIO:.2f}x the raw lookup floor (repeated binding)",
         b["ratio"] <= BIND_MAX_RATIO,
         f"x{b['ratio']:.3f} (thread CPU x{b['cpu_ratio']:.3f})"),
        (f"BindGLEntryPoints within {BIND_COLD_MAX_RATIO:.2f}x the raw lookup floor (first call "
         "in a process)", b["cold_ratio"] <= BIND_COLD_MAX_RATIO,
         f"x{b['cold_ratio']:.3f} (thread CPU x{b['cold_cpu_ratio']:.3f})")]
