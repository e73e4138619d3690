"""The frame-rate part: the demo's own benchmark, `engine --benchmark --json`, in a window of this
display at its default size, with the block hidden and with it shown, and with the block hidden
on llvmpipe without its rasteriser threads (LP_NUM_THREADS=0), each run several times in turn
with the benchmark's default rounds. Its clear-and-swap run is the ceiling. The runs' scores
show how well the benchmark repeats on this machine."""
import json
import os
import subprocess

from .common import log, median

ENGINE_LABELS = {"v6": "V-6", "inline4": "Inline-4", "boxer6": "Boxer-6"}
# Within this share of their median, three runs' scores repeat.
REPEAT_MAX_SPREAD = 0.03


# The runs of a round: name, the benchmark's arguments, the driver's environment.
CONFIGS = [
    ("hidden", [], {}),
    ("shown", ["--block"], {}),
    # llvmpipe drawing on the calling thread alone: a frame no longer waits for the slowest of
    # its rasteriser threads to get a processor.
    ("hidden, LP_NUM_THREADS=0", [], {"LP_NUM_THREADS": "0"}),
]


def run_benchmark(build, work, extra, env):
    out = work / "frame-rate.json"
    argv = [str(build / "engine"), "--benchmark", "--json", str(out), *extra]
    # The build's texture is the working directory's reflect.rgb.
    run = subprocess.run(argv, cwd=build, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True, env=dict(os.environ, **env))
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} ended with status {run.returncode}: {run.stderr}")
    return json.loads(out.read_text())


def spread(values):
    return (max(values) - min(values)) / median(values)


def bench_frame_rate(build, work, quick, runs):
    extra = ["--seconds", "0.4", "--rounds", "2"] if quick else []
    runs = 1 if quick else runs
    data = {name: [] for name, _, _ in CONFIGS}
    log(f"== frame rate: engine --benchmark --json {' '.join(extra)} in a window, {runs} run(s) "
        f"of each of: {'; '.join(name for name, _, _ in CONFIGS)}")
    for r in range(runs):
        for name, args, env in CONFIGS:
            d = run_benchmark(build, work, extra + args, env)
            data[name].append(d)
            log(f"   run {r + 1} block {name}: score {d['score']:7.2f}, ceiling "
                f"{d['clear_and_swap_fps']:.1f} FPS, {d['rounds']} rounds, load average "
                f"{os.getloadavg()[0]:.1f}")
    first = data["hidden"][0]
    result = {"command": f"engine --benchmark --json FILE {' '.join(extra)}".strip(),
              "renderer": first["renderer"], "width": first["width"], "height": first["height"],
              "rounds": first["rounds"], "seconds_per_case": first["seconds_per_case"],
              "runs": runs, "cases": {}, "scores": {}, "score_spread": {}}
    ceiling = [d["clear_and_swap_fps"] for d in data["hidden"] + data["shown"]]
    result["ceiling_fps"] = median(ceiling)
    result["ceiling_samples"] = ceiling
    for name, results in data.items():
        scores = [d["score"] for d in results]
        result["scores"][name] = scores
        result["score_spread"][name] = spread(scores)
        log(f"   block {name}: scores {', '.join(f'{s:.2f}' for s in scores)}: "
            f"spread {100 * result['score_spread'][name]:.1f} %")
        if name not in ("hidden", "shown"):
            continue  # the table is the driver's defaults
        for c in results[0]["cases"]:
            case = (ENGINE_LABELS[c["engine"]], c["style"], c["path"], name == "shown")
            runs_of = [next(x for x in d["cases"] if x["name"] == c["name"]) for d in results]
            # A case's figure: the median of its runs' medians; its spread, the widest of a run's.
            result["cases"][case] = {"fps": median([x["fps"] for x in runs_of]),
                                     "run_medians": [x["fps"] for x in runs_of],
                                     "round_spread": max(x["spread"] for x in runs_of)}
    return result


def frame_rate_targets(fr):
    verdicts = []
    for name, scores in fr.get("scores", {}).items():
        if len(scores) < 3:
            continue
        verdicts.append((f"{len(scores)} runs of `engine --benchmark` (block {name}) score within "
                         f"{100 * REPEAT_MAX_SPREAD:g} % of each other",
                         spread(scores) <= REPEAT_MAX_SPREAD,
                         f"{', '.join(f'{s:.1f}' for s in scores)}: {100 * spread(scores):.1f} %"))
    return verdicts
