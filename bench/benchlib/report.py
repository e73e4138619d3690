"""The report writer: every part's tables and verdicts, the plot, and BENCHMARKS.md."""
import os
import re
import statistics

from .binding import BIND_COLD_MAX_RATIO, BIND_MAX_RATIO, binding_tables, binding_targets
from .common import MODELS, MODES, STYLES
from .decoding import FLOOR_OF, OURS_INPROC, OURS_INPROC_ONE
from .decoding_report import (ONE_CORE_FLOOR_MAX, decoding_cases, decoding_headline,
                              decoding_tables, decoding_targets, timed)
from .footprint import footprint_tables, footprint_targets
from .frame_cost import CPU_MAX_FRACTION
from .frame_rate import frame_rate_targets
from .startup import STARTUP_MAX_RATIO


def fmt_case(case):
    return case[0], case[1], case[2], "shown" if case[3] else "hidden"


def tables(res):
    out = {**binding_tables(res), **footprint_tables(res)}
    b = res["binding"]
    fp = res.get("footprint", {}).get("programs", {})

    fr = res["frame_rate"]
    cost = res["frame_cost"]["cost_us"]
    rows = ["| Model | Style | Mode | Block | Median FPS | rounds' spread | / ceiling | lists / immediate | own CPU share |",
            "|---|---|---|---|---:|---:|---:|---:|---:|"]
    for model in MODELS:
        for style in STYLES:
            for block in (False, True):
                for mode in MODES:
                    case = (model, style, mode, block)
                    if case not in fr["cases"]:
                        continue
                    f = fr["cases"][case]["fps"]
                    rs = fr["cases"][case].get("round_spread")
                    imm = fr["cases"].get((model, style, "immediate", block), {}).get("fps")
                    dl = f / imm if mode == "lists" and imm else None
                    share = (cost[(model, block)] * 1e-6 * f if mode == "immediate"
                             and (model, block) in cost else None)
                    rows.append("| " + " | ".join(fmt_case(case)) + f" | {f:.1f} | "
                                f"{'' if rs is None else f'{100 * rs:.1f} %'} | "
                                f"{f / fr['ceiling_fps']:.3f} | "
                                f"{'' if dl is None else f'{dl:.2f}'} | "
                                f"{'' if share is None else f'{share * 100:.1f} %'} |")
    scores = "; ".join(f"block {name}: " + ", ".join(f"{v:.1f}" for v in values)
                       + f" ({100 * fr['score_spread'][name]:.1f} % apart)"
                       for name, values in fr.get("scores", {}).items())
    measured = (f"Measured {fr['started']} UTC by `{fr['by']}`, load average "
                f"{fr['load'][0]:.1f} at the start and {fr['load'][1]:.1f} at the end, "
                if "started" in fr else "")
    out["frame_rate"] = "\n".join(
        [f"{measured}`{fr.get('command', 'engine --benchmark')}` on {fr.get('renderer', 'llvmpipe')}, "
         f"{fr.get('width', 800)} x {fr.get('height', 500)}, {fr.get('rounds', 1)} rounds a run.", "",
         f"Scores of the runs (geometric mean of the median FPS): {scores}.", "",
         f"Ceiling (the benchmark's clear and swap, same window): "
         f"**{fr['ceiling_fps']:.1f} FPS** (median of {len(fr['ceiling_samples'])} runs).", ""] + rows)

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
        f"{st['engine_ms']:.0f} ms, {st['engine_ms'] / st['ceiling_ms']:.2f} times the bare window "
        f"of `bench/ceiling` ({st['ceiling_ms']:.0f} ms).")

    s = res["startup"]
    programs = [("ceiling", "`bench/ceiling`"), ("engine", "`engine`")] + (
        [("engine_no_info", "`engine --no-info`")] if "engine_no_info_ms" in s else [])
    phase = lambda prog, key: (f"{s['phases'][prog][key]:.1f}" if key in s["phases"][prog]
                               else "")
    out["startup"] = "\n".join([
        f"Median of {s['runs']} runs each, interleaved; texture {s['texture']} "
        f"({s['texture_size']}).", "",
        "| Program | exec to first swap done | Ratio |", "|---|---:|---:|",
        f"| `bench/ceiling` (window, bind, clear, swap) | {s['ceiling_ms']:.1f} ms | 1.00 |",
        f"| `engine` | {s['engine_ms']:.1f} ms | {s['engine_ms'] / s['ceiling_ms']:.2f} |",
    ] + ([f"| `engine --no-info` (the same frame without its info line) | "
          f"{s['engine_no_info_ms']:.1f} ms | {s['engine_no_info_ms'] / s['ceiling_ms']:.2f} |"]
         if "engine_no_info_ms" in s else []) + [
        "", "Where the time goes: median milliseconds from exec until each step has returned.", "",
        "| Step | " + " | ".join(label for _, label in programs) + " |",
        "|---|" + "---:|" * len(programs),
    ] + ["| " + " | ".join([label] + [phase(prog, key) for prog, _ in programs]) + " |"
         for key, label in [("loaded", "libraries loaded and relocated"),
                            ("window", "glutCreateWindow (X connection, visual, GL context)"),
                            ("menu", "glutCreateMenu (BindGLEntryPoints before it; the menu's "
                                     "own window and GL context)"),
                            ("image", "texture file read (the quadric before it)"),
                            ("mipmaps", "gluBuild2DMipmaps of the texture"),
                            ("loop", "set-up done, glutMainLoop entered"),
                            ("text", "scene drawn, info line begun (first glutBitmapCharacter)"),
                            ("swap called", "first frame composed, glutSwapBuffers called")]]
        + ["| first swap done | " + " | ".join(f"{s[f'{prog}_ms']:.1f}" for prog, _ in programs)
           + " |"])
    return out



def targets(res):
    verdicts = []
    verdicts += decoding_targets(res["decoding"])
    verdicts += binding_targets(res) + footprint_targets(res)
    verdicts += frame_rate_targets(res["frame_rate"])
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
    verdicts.append((f"start-up to the first frame at most {STARTUP_MAX_RATIO:g}x the bare window "
                     "of `bench/ceiling`", s["engine_ms"] <= STARTUP_MAX_RATIO * s["ceiling_ms"],
                     f"x{s['engine_ms'] / s['ceiling_ms']:.2f} ({s['engine_ms']:.1f} ms against "
                     f"{s['ceiling_ms']:.1f} ms)"))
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
    lowest = min((v["fps"] for v in fr["cases"].values()), default=50)
    ax.set_ylim(min(50, lowest * 0.8), fr["ceiling_fps"] * 1.6)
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
    bars = [("in_process", OURS_INPROC_ONE, "one processor, loop"),
            ("first", OURS_INPROC_ONE, "one processor, first in a fresh process"),
            ("in_process", OURS_INPROC, "with its threads, loop")]
    width = 0.8 / len(bars)
    for k, (kind, tool, label) in enumerate(bars):
        xs, ys = [], []
        for i, (_, _, e) in enumerate(cases):
            t, floor = e[kind].get(tool), e[kind][FLOOR_OF[tool]]
            at = i + (k - (len(bars) - 1) / 2) * width
            if timed(t) and timed(floor):
                xs.append(at)
                ys.append(t["s"] / floor["s"])
            elif t:  # ours must not vanish silently
                ax.text(at, 0.05, t["status"], rotation=90, fontsize=5, ha="center", va="bottom",
                        color=f"C{k}")
        ax.bar(xs, ys, width, label=label, color=f"C{k}")
    for limit in sorted(set(ONE_CORE_FLOOR_MAX.values())):
        ax.axhline(limit, color="r", linestyle=":", linewidth=0.8)
    ax.set_ylim(0, None)
    ax.set_xticks(range(len(cases)))
    ax.set_xticklabels([f"{f.replace('.rgb', '').replace('_rle', '').replace('rgb_', '')} {s}"
                        for s, f, _ in cases], fontsize=5, rotation=90)
    ax.set_ylabel("`ReadImageFile` median / the recycled floor's\n(on one processor both)")
    ax.set_title("3. SGI decoding against the recycled floor\n(dotted: the one-processor "
                 "targets, 2x verbatim and 3x run-length)", fontsize=9)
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
    limit = STARTUP_MAX_RATIO * s["ceiling_ms"]
    ax.axhline(limit, color="r", linestyle=":",
               label=f"target: {STARTUP_MAX_RATIO:g}x the ceiling ({limit:.0f} ms)")
    ax.set_ylim(0, max(limit, s["engine_ms"], s["ceiling_ms"]) * 1.6)  # room for the legend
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


