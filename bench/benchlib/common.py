"""What every benchmark part uses: paths, logging, medians, the host's share of busy time and
Google Benchmark runs."""
import json
import random
import statistics
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent

MODELS = ["V-6", "Inline-4", "Boxer-6"]
# The styles, by the names the demo gives them (engine --list-styles), in its order.
STYLES = ["solid", "wireframe", "reflective"]
MODES = ["immediate", "lists"]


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



def interleaved(items, rounds, measure):
    """Each of the items measured once a round, in a fresh random order each round, so that a
    change in the machine's load falls on all of them alike. measure(value) gives two numbers;
    returns two dicts, one for each, of the item's lists."""
    first = {key: [] for key in items}
    second = {key: [] for key in items}
    for _ in range(rounds):
        order = list(items)
        random.shuffle(order)
        for key in order:
            a, b = measure(items[key])
            first[key].append(a)
            second[key].append(b)
    return first, second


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



def steal_note(load):
    steal = load.get("steal")
    return "" if steal is None else f"; the host held {100 * steal:.1f} % of the time its processors were busy"

