#!/usr/bin/env python3
"""The demo's --check-gl and --trace on the real driver, and its trace against apitrace's.

Usage: demo_gl_debug_test.py ENGINE WORK_DIR check|trace|apitrace [PRELOAD|none]

check     every style, in immediate mode and from display lists, with and without the block and
          the box, in a window and offscreen: --check-gl finds no error; with PRELOAD, whose
          gluQuadricNormals raises GL_INVALID_ENUM past the binding, it reports that error as
          raised outside the binding's calls, not as the next call's
trace     --trace writes one line a call and one line after each frame, the same bytes on
          every run with the same options
apitrace  one run under `apitrace trace`, with --trace: from the first glClear on, the demo's
          trace is apitrace's record (glX calls aside), call by call, argument by argument and
          result by result, but for the calls GLU and freeglut make straight to libGL, past the
          binding: apitrace's calls between two of the trace's are all of commands that those
          libraries name.
          Numbers are compared as the values they print (apitrace writes 7 digits of a float),
          arrays element by element, image data by its size, names and strings as they are.
"""

import collections
import math
import os
import re
import shutil
import subprocess
import sys

TIMEOUT = 240  # a loaded 2-core machine draws slowly


def fail(message):
    sys.stderr.write("FAIL: " + message + "\n")
    sys.exit(1)


def run(argv, cwd, **kw):
    return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=TIMEOUT, **kw)


def styles(engine, cwd):
    out = run([engine, "--list-styles"], cwd)
    if out.returncode != 0:
        fail("engine --list-styles: status %d, %s" % (out.returncode, out.stderr))
    return [line.split("\t")[0] for line in out.stdout.splitlines() if line]


def engines(engine, cwd):
    out = run([engine, "--help"], cwd)
    m = re.search(r"--engine NAME .*?\): (.*?) \(default", out.stdout)
    return re.findall(r"\w+", m.group(1).replace(" or ", ", ")) if m else []


def check(engine, work):
    names = styles(engine, work)
    if len(names) < 3:
        fail("expected the three rendering styles, got %r" % names)
    models = engines(engine, work) or [None]
    runs = 0
    for platform in ([], ["--offscreen"]):
        for i, style in enumerate(names):
            for lists in ([], ["--lists"]):
                for extras in ([], ["--block", "--box"]):
                    model = models[runs % len(models)]
                    argv = [engine, "--check-gl", "--frames", "3", "--step", "7", "--style", style]
                    argv += lists + extras + platform + (["--engine", model] if model else [])
                    out = run(argv, work)
                    if out.returncode != 0 or "GL error" in out.stderr:
                        fail("%s: status %d\n%s" % (" ".join(argv[1:]), out.returncode, out.stderr))
                    runs += 1
    print("check: %d runs, no GL error" % runs)
    if PRELOAD == "none":
        return
    env = dict(os.environ, LD_PRELOAD=PRELOAD)
    out = run([engine, "--check-gl", "--frames", "1"], work, env=env)
    want = ("engine: GL error GL_INVALID_ENUM raised before glGenTextures, outside the binding's "
            "calls (GLU, GLUT or the driver)\n")
    if out.returncode != 1 or want not in out.stderr or " in glGenTextures" in out.stderr:
        fail("GLU's own error: status %d, %r" % (out.returncode, out.stderr))
    print("check: GLU's own error is not the program's")


def read_trace(path):
    calls, frames = [], 0
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# end of frame "):
                frames += 1
                if line != "# end of frame %d" % frames:
                    fail("%s: frame line %r out of order" % (path, line))
                continue
            if line.startswith("# "):
                fail("%s: %s" % (path, line))  # an error, a debug message, a missing entry point
            m = re.fullmatch(r"(gl\w+)\((.*)\)( = .*)?", line)
            if not m:
                fail("%s: not a call: %r" % (path, line))
            calls.append((m.group(1), split_args(m.group(2)), result_of(m.group(3))))
    return calls, frames


def trace(engine, work):
    path = os.path.join(work, "frames.trace.txt")
    out = run([engine, "--frames", "4", "--step", "5", "--trace", path], work)
    if out.returncode != 0:
        fail("engine --trace: status %d, %s" % (out.returncode, out.stderr))
    calls, frames = read_trace(path)
    if frames != 4:
        fail("%d frame lines for 4 frames" % frames)
    clears = [c for c in calls if c[0] == "glClear"]
    if len(clears) != 4 or clears[0][1] != ["GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT"]:
        fail("expected 4 glClear(GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT), got %r" % clears[:4])
    if ("glClearColor", ["0.3", "0.3", "0.3", "0"]) not in [c[:2] for c in calls]:
        fail("start-up's glClearColor(0.3, 0.3, 0.3, 0) is not in the trace")
    # The data, not its addresses: the same options give the same bytes, in a window and
    # offscreen.
    for platform in ([], ["--offscreen"]):
        texts = []
        for k in range(2):
            again = os.path.join(work, "again%d.trace.txt" % k)
            out = run([engine, "--frames", "2", "--step", "5", "--trace", again] + platform, work)
            if out.returncode != 0:
                fail("engine --trace %s: status %d, %s" % (platform, out.returncode, out.stderr))
            with open(again, "rb") as f:
                texts.append(f.read())
        if texts[0] != texts[1]:
            fail("two runs of %s gave different traces" % " ".join(["--trace"] + platform))
    out = run([engine, "--frames", "1", "--trace", "/nonexistent-dir/t.txt"], work)
    if out.returncode == 0 or not out.stderr.startswith("engine: /nonexistent-dir/t.txt"):
        fail("a trace file that cannot be made: status %d, %r" % (out.returncode, out.stderr))
    print("trace: %d calls in 4 frames" % len(calls))


def split_args(text):
    """Top-level arguments, split at commas outside braces and quotes."""
    args, depth, quoted, start = [], 0, False, 0
    for i, c in enumerate(text):
        if c == '"':
            quoted = not quoted
        elif not quoted and c in "{(":
            depth += 1
        elif not quoted and c in "})":
            depth -= 1
        elif not quoted and depth == 0 and c == ",":
            args.append(text[start:i].strip())
            start = i + 1
    if text.strip():
        args.append(text[start:].strip())
    return [re.sub(r"\s*\|\s*", "|", a) for a in args]


def result_of(text):
    return text[3:].strip() if text else None


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def elements(text):
    """The values of an array, {a, b} or &a, or None for anything else."""
    if text.startswith("&"):
        return [text[1:]]
    if text.startswith("{") and text.endswith("}"):
        return split_args(text[1:-1])
    return None


def same_argument(ours, theirs):
    """Equal as apitrace and the trace write them: numbers as the values they print (apitrace
    writes 7 significant digits of a float), arrays element by element, image data by its size
    (apitrace writes no hash), names and strings as they stand."""
    if ours == theirs:
        return True
    a, b = number(ours), number(theirs)
    if a is not None and b is not None:
        return math.isclose(a, b, rel_tol=2e-6, abs_tol=1e-12)
    mine, other = elements(ours), elements(theirs)
    if mine is not None and other is not None:
        return len(mine) == len(other) and all(map(same_argument, mine, other))
    m = re.fullmatch(r"blob\((\d+), 0x[0-9A-F]{16}\)", ours)
    if m:
        return theirs == "blob(%s)" % m.group(1)
    return False


def same_call(ours, theirs):
    return ours[0] == theirs[0] and len(ours[1]) == len(theirs[1]) and \
        all(same_argument(a, b) for a, b in zip(ours[1], theirs[1])) and \
        (ours[2] is None) == (theirs[2] is None) and \
        (ours[2] is None or same_argument(ours[2], theirs[2]))


def apitrace_record(trace_file):
    out = subprocess.run(["apitrace", "dump", "--verbose", "--call-nos=no", "--arg-names=no",
                          "--color=never", "--multiline=no", trace_file],
                         capture_output=True, text=True, timeout=TIMEOUT)
    if out.returncode != 0:
        fail("apitrace dump: status %d, %s" % (out.returncode, out.stderr))
    calls = []
    for line in out.stdout.splitlines():
        if line.endswith("// fake"):  # apitrace's own, not the program's
            continue
        m = re.match(r"(gl\w+)\((.*)\)( = .*)?$", line)
        if m and not m.group(1).startswith("glX"):
            calls.append((m.group(1), split_args(m.group(2)), result_of(m.group(3))))
    return calls


def libraries_commands(engine):
    """The GL commands that the GLU and GLUT libraries the demo loads name: what they call."""
    out = subprocess.run(["ldd", engine], capture_output=True, text=True, check=True).stdout
    names = set()
    for lib in re.findall(r"=> (\S*lib(?:GLU|glut)\.so\S*)", out):
        text = subprocess.run(["strings", lib], capture_output=True, text=True, check=True).stdout
        names.update(w for w in text.split() if re.fullmatch(r"gl[A-Z]\w*", w))
    if not names:
        fail("found no GL command in the demo's GLU and GLUT libraries")
    return names


def from_first_clear(calls, what):
    for i, c in enumerate(calls):
        if c[0] == "glClear":
            return calls[i:]
    fail("no glClear in %s" % what)


def apitrace(engine, work):
    if not shutil.which("apitrace"):
        fail("apitrace is not installed (tools/install-deps.sh test)")
    ours_file = os.path.join(work, "demo.trace.txt")
    record = os.path.join(work, "demo.trace")
    for f in (ours_file, record):
        if os.path.exists(f):
            os.remove(f)
    out = run(["apitrace", "trace", "--output", record, engine, "--frames", "3", "--step", "5",
               "--box", "--block", "--trace", ours_file], work)
    if out.returncode != 0:
        fail("apitrace trace engine: status %d, %s" % (out.returncode, out.stderr))
    ours, frames = read_trace(ours_file)
    if frames != 3:
        fail("%d frame lines for 3 frames" % frames)
    ours = from_first_clear(ours, ours_file)
    theirs = from_first_clear(apitrace_record(record), "apitrace's record")

    # Each call of the trace is apitrace's next call of the same command and arguments; what
    # apitrace has in between is only what GLU and GLUT call past the binding.
    shared = libraries_commands(engine)
    skipped = collections.Counter()
    j = 0
    for i, call in enumerate(ours):
        while j < len(theirs) and not same_call(call, theirs[j]):
            if theirs[j][0] not in shared:
                fail("apitrace's call %s(%s) before the trace's call %d, %s(%s), is not one that "
                     "GLU or GLUT makes" % (theirs[j][0], ", ".join(theirs[j][1]), i, call[0],
                                            ", ".join(call[1])))
            skipped[theirs[j][0]] += 1
            j += 1
        if j == len(theirs):
            fail("call %d of the trace, %s(%s), is not in apitrace's record after the calls "
                 "before it" % (i, call[0], ", ".join(call[1])))
        j += 1
    for call in theirs[j:]:
        if call[0] not in shared:
            fail("apitrace's call %s(%s) after the trace's last is not GLU's or GLUT's"
                 % (call[0], ", ".join(call[1])))
        skipped[call[0]] += 1
    print("apitrace: the trace's %d calls are apitrace's %d but for %d of GLU's and GLUT's: %s"
          % (len(ours), len(theirs), sum(skipped.values()),
             ", ".join("%s %d" % kv for kv in sorted(skipped.items()))))


PRELOAD = "none"


def main(argv):
    global PRELOAD
    if len(argv) not in (4, 5) or argv[3] not in ("check", "trace", "apitrace"):
        fail("usage: demo_gl_debug_test.py ENGINE WORK_DIR check|trace|apitrace [PRELOAD|none]")
    if len(argv) == 5:
        PRELOAD = argv[4]
    engine, work, what = os.path.abspath(argv[1]), argv[2], argv[3]
    work = os.path.join(work, what)
    os.makedirs(work, exist_ok=True)
    # The demo finds its texture in the working directory.
    shutil.copy(os.path.join(os.path.dirname(engine), "reflect.rgb"), work)
    {"check": check, "trace": trace, "apitrace": apitrace}[what](engine, work)


if __name__ == "__main__":
    main(sys.argv)
