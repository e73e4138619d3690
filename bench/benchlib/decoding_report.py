"""The decoding part's verdicts, its terminal table and its section of BENCHMARKS.md."""
from .common import steal_note
from .decoding import (FLOOR, FLOOR_OF, FLOOR_ONE, FLOOR_RECYCLED, FLOORS, MAGICK_INPROC, OURS,
                       OURS_INPROC, OURS_INPROC_ONE, OURS_PROGRAM, PILLOW_INPROC)

DECODE_MIN_RATIO = 2.0       # a peer's time / ours, on every file of the sizes these were set on
PEER_SIZES = (4096, 1024)
# sgi2pnm's time / the program floor's, at the sizes these were set on
PROGRAM_FLOOR_MAX = {4096: 1.5, 1024: 2.0}
THREADED_FRESH_FLOOR_MAX = 1.5   # ReadImageFile / the fresh-page floor in process, 4096
# ReadImageFile on one processor / the recycled floor, at the sizes a texture loader meets,
# by how the file is stored; in a loop and as the first decode in a fresh process
ONE_CORE_SIZES = (256, 512, 1024)
ONE_CORE_FLOOR_MAX = {"verbatim": 2.0, "run-length": 3.0}
PER_PIXEL_MAX = 1.3          # cost per pixel of a size / that of the next smaller size
THREAD_SIZES = (2048, 4096)
THREAD_WALL_MAX = 0.6        # threaded wall time / one processor's
THREAD_CPU_MAX = 1.25        # threaded CPU time (user + system) / one processor's
DECODE_TAIL_MAX = 1.5        # slowest run / median, unless the floor's own is worse


def table_head(title, header, numeric_columns):
    """A table's opening lines: its title paragraph, the header row, and the rule under it with
    the file column left and the numeric columns right."""
    return ["", title, "", header, "|---|" + "---:|" * numeric_columns]


def decoding_cases(d):
    """(size, file, entry) for every file of the run, the larger size first."""
    for size, files in d["sizes"].items():
        for f, entry in files.items():
            yield int(size), f, entry


def storage(f):
    return "verbatim" if "verbatim" in f else "run-length"


def timed(t):
    return bool(t) and t["status"] in ("yes", "floor")


def fastest_other(entry, kind):
    """The fastest tool beside ours and the floors whose pixels were right, or None."""
    others = [(t["s"], tool) for tool, t in entry[kind].items()
              if tool not in (*OURS, *FLOORS) and t["status"] == "yes"]
    return min(others)[1] if others else None


def verdict(name, cases, limit, at_least=False):
    """cases: (value, where, status), value None where ours failed or differed; value may be
    a ratio already divided by its own limit, with limit 1."""
    failed, measured = {}, []
    for value, where, status in cases:
        if value is None:
            failed.setdefault(status, []).append(where)
        else:
            measured.append((value, where))
    worst = (min if at_least else max)(measured) if measured else None
    ok = bool(measured) and not failed and (worst[0] >= limit if at_least else worst[0] <= limit)
    parts = [f"worst x{worst[0]:.2f} ({worst[1]})"] if worst else []
    parts += [f"{status} on {', '.join(where)}" for status, where in failed.items()]
    return name, ok, "; ".join(parts) or "no data"


def against(d, kind, ours, peer, sizes=None, files=None):
    """(ours / floor or peer / ours, where, ours' status) of every file; peer None: the fastest
    other tool."""
    cases = []
    for s, f, e in decoding_cases(d):
        if (sizes and s not in sizes) or (files and not files(f)) or ours not in e[kind]:
            continue
        mine = e[kind][ours]
        if mine["status"] != "yes":
            cases.append((None, f"{f} {s}", mine["status"]))
            continue
        other = fastest_other(e, kind) if peer is None else peer
        if not timed(e[kind].get(other)):
            continue
        theirs = e[kind][other]["s"]
        ratio = mine["s"] / theirs if other in FLOORS else theirs / mine["s"]
        cases.append((ratio, f"{f} {s}" if peer else f"{other}, {f} {s}", ""))
    return cases


def per_pixel(d, f, size, tool=OURS_INPROC, kind="in_process"):
    """Median seconds per pixel of a tool on a file, or None."""
    t = d["sizes"].get(str(size), {}).get(f, {}).get(kind, {}).get(tool)
    return t["s"] / (size * size) if timed(t) else None


def thread_cases(d):
    """(size, file, threads started, wall and CPU of the threaded decode / one processor's)."""
    for s, f, e in decoding_cases(d):
        q = e["in_process"]
        many, one = q.get(OURS_INPROC), q.get(OURS_INPROC_ONE)
        if s in THREAD_SIZES and many and one and many["status"] == one["status"] == "yes":
            yield s, f, many["threads_started"], many["s"] / one["s"], many["cpu_s"] / one["cpu_s"]


def decoding_targets(d):
    sizes = {s for s, _, _ in decoding_cases(d)}
    peer = set(PEER_SIZES) & sizes
    which = f"every {' and '.join(map(str, sorted(peer, reverse=True)))} file"
    verdicts = [
        verdict(f"`ReadImageFile` at least 2x as fast as Pillow in process, {which}",
                against(d, "in_process", OURS_INPROC, PILLOW_INPROC, peer), DECODE_MIN_RATIO, True),
        verdict(f"`ReadImageFile` at least 2x as fast as Magick++, {which}",
                against(d, "in_process", OURS_INPROC, MAGICK_INPROC, peer), DECODE_MIN_RATIO, True),
        verdict(f"`sgi2pnm` at least 2x the fastest other program, {which}",
                against(d, "programs", OURS_PROGRAM, None, peer), DECODE_MIN_RATIO, True),
    ]
    for size, limit in PROGRAM_FLOOR_MAX.items():
        if size in sizes:
            verdicts.append(verdict(f"`sgi2pnm` within {limit:g}x the program floor, every "
                                    f"{size} x {size} file",
                                    against(d, "programs", OURS_PROGRAM, FLOOR, {size}), limit))
    if 4096 in sizes:
        verdicts.append(verdict(f"`ReadImageFile` within {THREADED_FRESH_FLOOR_MAX:g}x the "
                                "fresh-page floor in process, every 4096 x 4096 file",
                                against(d, "in_process", OURS_INPROC, FLOOR, {4096}),
                                THREADED_FRESH_FLOOR_MAX))
    small = set(ONE_CORE_SIZES) & sizes
    for kind, how in (("in_process", "in a loop"), ("first", "first decode in a fresh process")):
        for stored, limit in ONE_CORE_FLOOR_MAX.items():
            verdicts.append(verdict(
                f"`ReadImageFile` on one processor within {limit:g}x the recycled floor, {how}, "
                f"every {stored} {', '.join(map(str, sorted(small)))} file",
                against(d, kind, OURS_INPROC_ONE, FLOOR_ONE, small,
                        lambda f, stored=stored: storage(f) == stored), limit))
    steps = []
    for s, f, e in decoding_cases(d):
        here, smaller = per_pixel(d, f, s), per_pixel(d, f, s // 2)
        if smaller:
            steps.append((here / smaller if here else None, f"{f} {s} against {s // 2}",
                          "" if here else e["in_process"][OURS_INPROC]["status"]))
    name, ok, figure = verdict(f"no size costs more than {PER_PIXEL_MAX:g}x per pixel than the "
                               "next smaller one (`ReadImageFile`, wall time in a loop)", steps,
                               PER_PIXEL_MAX)
    # The same steps of the recycled floor: what the sizes' memory alone makes of them.
    floor_steps = [(per_pixel(d, f, s, FLOOR_RECYCLED) / per_pixel(d, f, s // 2, FLOOR_RECYCLED),
                    f"{f} {s} against {s // 2}") for s, f, _ in decoding_cases(d)
                   if per_pixel(d, f, s, FLOOR_RECYCLED) and per_pixel(d, f, s // 2, FLOOR_RECYCLED)]
    if floor_steps:
        worst = max(floor_steps)
        figure += f"; of the recycled floor, worst x{worst[0]:.2f} ({worst[1]})"
    verdicts.append((name, ok, figure))
    threaded, single = [], []
    for s, f, started, wall, cpu in thread_cases(d):
        if started:
            threaded.append((max(wall / THREAD_WALL_MAX, cpu / THREAD_CPU_MAX),
                             f"{f} {s}: wall x{wall:.2f}, CPU x{cpu:.2f}"))
        else:
            single.append(f"{f} {s}")
    name = (f"threads only where they pay: at {' and '.join(map(str, THREAD_SIZES))}, at most "
            f"{THREAD_WALL_MAX:g} of one processor's wall time for at most {THREAD_CPU_MAX:g} of "
            "its CPU, else one thread")
    worst = max(threaded) if threaded else None
    figure = (f"worst {worst[1]}" if worst else "no threaded file") + (
        f"; on one thread: {', '.join(single)}" if single else "")
    verdicts.append((name, bool(threaded or single) and (not worst or worst[0] <= 1), figure))
    verdicts.append(tail_verdict(d))
    return verdicts


def tail_verdict(d):
    """Ours' slowest run within DECODE_TAIL_MAX of the median, or no worse than the floor's own
    slowest run on the same file in the same rounds."""
    cases = []
    for s, f, e in decoding_cases(d):
        for kind, ours in (("programs", OURS_PROGRAM), ("in_process", OURS_INPROC),
                           ("in_process", OURS_INPROC_ONE)):
            t, fl = e[kind].get(ours), e[kind].get(FLOOR_OF[ours])
            who = ours.removesuffix(" (ours)")
            if not t:
                continue
            if t["status"] != "yes":
                cases.append((None, f"{who} {f} {s}", t["status"]))
                continue
            limit = max(DECODE_TAIL_MAX, fl["max"] / fl["s"] if timed(fl) else 0)
            tail = t["max"] / t["s"]
            cases.append((tail / limit, f"{who}, {f} {s}: x{tail:.2f} against x{limit:.2f}", ""))
    name, ok, figure = verdict(f"slowest of {d['rounds']} runs of ours at most "
                               f"{DECODE_TAIL_MAX:g}x the median or no worse than the floor's on "
                               "the same file, every file", cases, 1.0)
    return name, ok, figure.replace("worst x", "worst share of the limit x")


def ms(t):
    return f"{t['s'] * 1e3:.2f}" if timed(t) else (t["status"] if t else "not built")


def ms_cpu(t):
    if not timed(t) or "cpu_s" not in t:
        return ms(t)
    return f"{t['s'] * 1e3:.2f} ({t['cpu_s'] * 1e3:.2f})"


def ratio(num, den):
    return f"{num['s'] / den['s']:.2f}" if timed(num) and timed(den) else ""


def tail(t):
    return f"{t['max'] / t['s']:.2f}" if timed(t) else ""


def decoding_terminal_table(d):
    """A compact table for the terminal: median ms and the ratios the targets read."""
    lines = [f"   median ms of {d['rounds']} rounds; ours / recycled floor, both on one processor, "
             "in a loop and first in a fresh process; threaded / one processor, wall and CPU; Pillow "
             "and Magick++ over ours; fastest other program over sgi2pnm; slowest / median",
             f"   {'':26s}{'floor':>8s}{'1 cpu':>8s}{'/floor':>7s}{'first':>7s}{'thr':>8s}"
             f"{'wall':>6s}{'cpu':>6s}{'Pillow':>7s}{'Magick':>7s}{'progs':>7s}{'tail':>6s}"]
    for s, f, e in decoding_cases(d):
        p, q, n = e["programs"], e["in_process"], e["first"]
        one, many = q.get(OURS_INPROC_ONE), q.get(OURS_INPROC)
        other = fastest_other(e, "programs")
        tails = [t["max"] / t["s"] for t in (p[OURS_PROGRAM], many, one) if timed(t)]
        cpu = (f"{many['cpu_s'] / one['cpu_s']:6.2f}" if timed(many) and timed(one)
               else f"{'-':>6s}")
        lines.append(
            f"   {s:4d} {f:21s}{ms(q[FLOOR_ONE]):>8s}{ms(one):>8s}"
            f"{ratio(one, q[FLOOR_ONE]):>7s}{ratio(n.get(OURS_INPROC_ONE), n[FLOOR_ONE]):>7s}"
            f"{ms(many):>8s}{ratio(many, one):>6s}{cpu}{ratio(q.get(PILLOW_INPROC), many):>7s}"
            f"{ratio(q.get(MAGICK_INPROC), many):>7s}{ratio(p.get(other), p[OURS_PROGRAM]):>7s}"
            + (f"{max(tails):6.2f}" if tails else f"{'-':>6s}"))
    lines.append(f"   load average {d['load']['start']:.1f} at the start, "
                 f"{d['load']['end']:.1f} at the end{steal_note(d['load'])}")
    return lines


def decoding_tables(d):
    """The decoding section: per size, the programs, the loops in process and the first decode
    in a fresh process; then the cost per pixel across the sizes."""
    rows = [f"Median of {d['rounds']} interleaved rounds, in ms (CPU time, user + system of all "
            "the harness's threads, in brackets); load average "
            f"{d['load']['start']:.1f} when the part began, {d['load']['end']:.1f} when it ended"
            f"{steal_note(d['load'])}. \"/ floor\": the tool's median over the floor's; "
            "\"/ ours\": a peer's median over ours; \"slowest / median\": of ours. "
            "\"one processor\": the same harness held to one processor (`taskset`), where "
            "`ReadImageFile` decodes on the calling thread alone, and a floor beside it held to the "
            "same processor; \"threads started\": the most threads `ReadImageFile` started for one "
            "decode beside the calling one. \"fails\" or \"differs\": the tool's check run "
            "failed or gave other pixels than the written image, and it was not timed on that file."]
    notes = []
    for size in sorted({s for s, _, _ in decoding_cases(d)}, reverse=True):
        here = [(f, e) for s, f, e in decoding_cases(d) if s == size]
        rows += table_head(f"**{size} x {size}, as programs** (decode, write the PGM or PPM to "
                           "`/dev/null`; the floor reads the file and fills fresh pages):",
                           "| File | floor | `sgi2pnm` | / floor | slowest / median | ImageMagick "
                           "`convert` | netpbm `sgitopnm` | Pillow | fastest other / ours |", 8)
        for f, e in here:
            p = e["programs"]
            label = (f"{f} ({e['channels']} ch{', 16-bit' if e['bits'] == 16 else ''}, "
                     f"{e['bytes'] / 1e6:.2f} MB)")
            rows.append(f"| {label} | {ms(p[FLOOR])} | {ms(p[OURS_PROGRAM])} | "
                        f"{ratio(p[OURS_PROGRAM], p[FLOOR])} | {tail(p[OURS_PROGRAM])} | "
                        f"{ms(p.get('ImageMagick convert'))} | {ms(p.get('netpbm sgitopnm'))} | "
                        f"{ms(p.get('Pillow'))} | "
                        f"{ratio(p.get(fastest_other(e, 'programs')), p[OURS_PROGRAM])} |")
        rows += table_head(f"**{size} x {size}, in process, a loop of calls** (no process "
                           "start-up; one harness process per tool for the files of this size):",
                           "| File | floor, fresh pages | floor, recycled | `ReadImageFile` | threads started "
                           "| / recycled floor | slowest / median | floor, recycled, one processor | `ReadImageFile`, one "
                           "processor | / floor | slowest / median | threaded wall / one processor's | CPU / "
                           "one processor's | Pillow | / ours | Magick++ | / ours |", 16)
        for f, e in here:
            q = e["in_process"]
            one, many, rec, rec1 = (q.get(OURS_INPROC_ONE), q.get(OURS_INPROC), q[FLOOR_RECYCLED],
                                    q[FLOOR_ONE])
            cpu = f"{many['cpu_s'] / one['cpu_s']:.2f}" if timed(many) and timed(one) else ""
            rows.append(f"| {f} | {ms_cpu(q[FLOOR])} | {ms_cpu(rec)} | {ms_cpu(many)} | "
                        f"{many.get('threads_started', '') if timed(many) else ''} | "
                        f"{ratio(many, rec)} | {tail(many)} | {ms_cpu(rec1)} | {ms_cpu(one)} | "
                        f"{ratio(one, rec1)} | {tail(one)} | {ratio(many, one)} | {cpu} | "
                        f"{ms_cpu(q.get(PILLOW_INPROC))} | {ratio(q.get(PILLOW_INPROC), many)} | "
                        f"{ms_cpu(q.get(MAGICK_INPROC))} | {ratio(q.get(MAGICK_INPROC), many)} |")
        rows += table_head(f"**{size} x {size}, the first decode in a fresh process** (timed "
                           "inside the process, start-up excluded):",
                           "| File | floor, recycled | `ReadImageFile` | / floor | floor, recycled, "
                           "one processor | `ReadImageFile`, one processor | / floor |", 6)
        for f, e in here:
            n = e["first"]
            rows.append(f"| {f} | {ms_cpu(n[FLOOR_RECYCLED])} | {ms_cpu(n.get(OURS_INPROC))} | "
                        f"{ratio(n.get(OURS_INPROC), n[FLOOR_RECYCLED])} | {ms_cpu(n[FLOOR_ONE])} | "
                        f"{ms_cpu(n.get(OURS_INPROC_ONE))} | {ratio(n.get(OURS_INPROC_ONE), n[FLOOR_ONE])} |")
        for f, e in here:
            for kind in ("programs", "in_process"):
                for tool, t in e[kind].items():
                    if not timed(t):
                        notes.append(f"- {f}, {size} x {size}, {tool}: {t['status']}: {t['note']}")
    sizes = sorted({s for s, _, _ in decoding_cases(d)})
    for tool, how in ((OURS_INPROC, "as it runs (the target's figure)"),
                      (OURS_INPROC_ONE, "on one processor")):
        rows += table_head(f"**Cost per pixel** of `ReadImageFile` {how}, in a loop: median ns "
                           "per pixel, and in brackets its ratio to the next smaller size:",
                           "| File | " + " | ".join(f"{s} x {s}" for s in sizes) + " |", len(sizes))
        for f in d["sizes"][str(sizes[0])]:
            cells = []
            for s in sizes:
                here, smaller = per_pixel(d, f, s, tool), per_pixel(d, f, s // 2, tool)
                cells.append("" if here is None else f"{here * 1e9:.2f}" +
                             (f" ({here / smaller:.2f})" if smaller else ""))
            rows.append(f"| {f} | " + " | ".join(cells) + " |")
    rows += ["", "Every tool, ours included, gave the written image's pixels on every file "
             "(16-bit output compared by its high bytes)." if not notes else
             "Every tool gave the written image's pixels (16-bit output compared by its high "
             "bytes), except:", ""] + notes
    return "\n".join(rows).rstrip()


def decoding_headline(d):
    def span(values, digits=2):
        return f"{min(values):.{digits}f} to {max(values):.{digits}f}" if values else "no"

    def ratios(cases):
        return [r for r, _, _ in cases if r is not None]

    small = set(ONE_CORE_SIZES)
    return (f"`ReadImageFile` on one processor decodes the {', '.join(map(str, sorted(small)))} "
            f"files at {span(ratios(against(d, 'in_process', OURS_INPROC_ONE, FLOOR_ONE, small)))}"
            " times the recycled floor in a loop and "
            f"{span(ratios(against(d, 'first', OURS_INPROC_ONE, FLOOR_ONE, small)))} as the "
            "first decode in a fresh process; with its threads it is "
            f"{span(ratios(against(d, 'in_process', OURS_INPROC, PILLOW_INPROC)))} times as fast "
            f"as Pillow in process and {span(ratios(against(d, 'in_process', OURS_INPROC, MAGICK_INPROC)))} "
            "times Magick++, and `sgi2pnm` "
            f"{span(ratios(against(d, 'programs', OURS_PROGRAM, None)))} times the fastest other "
            "program")
