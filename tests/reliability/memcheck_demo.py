#!/usr/bin/env python3
"""The real demo under valgrind's memcheck through one scripted session, on a private Xvfb.

Session: every key of the command table, display lists toggled 20 times, every rendering style
with the block and the box (drawn immediately and from display lists), every engine, left and
middle drags, the window resized to 1 x 1 and back, then Esc.

Fails on any invalid read, write or free anywhere, on an uninitialised value used by our own
code, on a definitely lost block allocated with one of our functions on its stack, or when Esc
does not end the demo with status 0. The platform's findings are counted and listed, not
hidden; valgrind.supp holds the one false report of the dynamic loader, with its reason.

    memcheck_demo.py --engine build/engine --out build/memcheck            # the full session
    memcheck_demo.py --engine build/engine --out build/memcheck --short    # CI: small window
"""

import argparse
import collections
import os
import re
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_session  # noqa: E402

SOURCE_ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
INVALID_ACCESS = {"InvalidRead", "InvalidWrite", "InvalidFree", "MismatchedFree", "InvalidJump",
                  "InvalidMemPool", "Overlap", "FishyValue"}
UNINITIALISED = {"UninitCondition", "UninitValue", "SyscallParam"}
ALLOCATORS = {"malloc", "calloc", "realloc", "memalign", "posix_memalign", "aligned_alloc",
              "operator new(unsigned long)", "operator new[](unsigned long)", "strdup"}
# Mesa's driver and GL dispatch libraries (libglvnd's and Mesa's own) and the LLVM it JITs with.
GL_LIBRARY = re.compile(r"^(\w+_dri\.so|libGLX_mesa\.so|libGLX\.so|libGL\.so|libGLdispatch\.so|"
                        r"libglapi\.so|libgallium|libLLVM)")


def RunSession(demo, lists, size, short):
    """The scripted input. Each step waits for the demo to draw its new state (two frames; one
    in the short version, which also skips the waits between the display-list toggles)."""
    per_state = 1.0 if short else 2.0

    def Settle(frames=per_state):
        frame = demo.FrameSeconds() or 2.0
        time.sleep(max(0.3, frames * frame))
        if not demo.Alive():
            raise RuntimeError("the demo ended during the session")

    Settle(3)
    for key in lists.keys:  # animation off, next engine and style, lists, block, info, box, step
        demo.Key(key)
        Settle()
    for key in ["a", "i"]:  # animation and the info line back on
        demo.Key(key)
    Settle()
    for _ in range(20):
        demo.Key("d")
        if not short: Settle(1)
    Settle()
    # The block and the box are on; each style drawn from lists and immediately.
    for _ in range(2):
        for _ in lists.styles:
            demo.Key("m")
            Settle()
        demo.Key("d")
    for _ in range(3):
        demo.Key("e")
        Settle()
    w, h = size
    demo.Drag(1, [(w // 2, h // 2), (w // 2 + w // 8, h // 2), (w // 2 + w // 8, h // 2 + h // 6),
                  (w // 3, h // 3)], pause=0.2)
    Settle()
    demo.Drag(2, [(w // 2, h // 2), (w // 2, h // 2 - h // 5), (w // 2, h // 2 + h // 4)],
              pause=0.2)
    Settle()
    demo.Resize(1, 1)
    Settle(2)
    demo.Resize(w, h)
    Settle(2)


def Frames(error):
    stack = error.find("stack")
    return [] if stack is None else stack.findall("frame")


def IsOurs(frame, engine):
    obj = frame.findtext("obj")
    if obj and os.path.realpath(obj) == engine:
        return True
    where = frame.findtext("dir")
    return bool(where) and os.path.realpath(where).startswith(SOURCE_ROOT + os.sep)


def AllocatedInsideGL(frames):
    """True when the GL implementation itself called the allocator.

    Memory the GL allocates while it runs our calls is GL state (lists, contexts, buffers) that
    only the GL can release; Mesa drops some of it when the window's context goes, so it shows
    as lost with our calls below it. Whatever other code allocates on our behalf (the C and C++
    libraries, GLU, GLUT) is ours to release, as is what we allocate ourselves.
    """
    for frame in frames:
        fn = frame.findtext("fn") or ""
        obj = os.path.basename(frame.findtext("obj") or "")
        if obj.startswith("vgpreload_") or fn in ALLOCATORS:
            continue
        return GL_LIBRARY.search(obj) is not None
    return False


def Describe(frame):
    fn = frame.findtext("fn") or frame.findtext("ip")
    if frame.findtext("file"):
        return f"{fn} ({frame.findtext('file')}:{frame.findtext('line')})"
    return f"{fn} ({os.path.basename(frame.findtext('obj') or '?')})"


def Judge(xml_path, engine):
    """Returns (summary lines, failure lines) for the valgrind XML report."""
    root = ET.parse(xml_path).getroot()
    counts = collections.Counter()
    lost = collections.Counter()
    failures = []
    for error in root.findall("error"):
        kind = error.findtext("kind")
        frames = Frames(error)
        ours = any(IsOurs(f, engine) for f in frames)
        innermost_ours = bool(frames) and IsOurs(frames[0], engine)
        where = "through our code" if ours else "platform only"
        if kind.startswith("Leak_"):
            if AllocatedInsideGL(frames):
                ours, where = False, "GL state"
            xwhat = error.find("xwhat")
            nbytes = int(xwhat.findtext("leakedbytes"))
            blocks = int(xwhat.findtext("leakedblocks"))
            lost[(kind, where, "bytes")] += nbytes
            lost[(kind, where, "blocks")] += blocks
            if kind == "Leak_DefinitelyLost" and ours:
                failures.append(f"definitely lost: {nbytes} bytes in {blocks} blocks, allocated "
                                f"through " + " < ".join(Describe(f) for f in frames[:8]))
            continue
        counts[(kind, where)] += 1
        text = error.findtext("what") or kind
        if kind in INVALID_ACCESS or (kind in UNINITIALISED and innermost_ours):
            failures.append(f"{kind}: {text}\n    at " +
                            "\n    by ".join(Describe(f) for f in frames[:10]))
    summary = []
    for (kind, where), n in sorted(counts.items()):
        summary.append(f"{kind} ({where}): {n}")
    for kind in ["Leak_DefinitelyLost", "Leak_IndirectlyLost", "Leak_PossiblyLost",
                 "Leak_StillReachable"]:
        for where in ["through our code", "GL state", "platform only"]:
            if lost[(kind, where, "blocks")]:
                summary.append(f"{kind} ({where}): {lost[(kind, where, 'bytes')]} bytes in "
                               f"{lost[(kind, where, 'blocks')]} blocks")
    for pair in root.findall("suppcounts/pair"):
        summary.append(f"suppressed ({pair.findtext('name')}): {pair.findtext('count')}")
    if not summary:
        summary.append("no errors, no definitely lost blocks")
    return summary, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--engine", required=True, help="the demo's executable")
    parser.add_argument("--out", required=True, help="directory for the valgrind report")
    parser.add_argument("--short", action="store_true",
                        help="small window, fewer waits: the CI version")
    parser.add_argument("--time-limit", type=float, default=None,
                        help="seconds the whole run may take (less than a test's timeout): the "
                             "waits for the window and for the end after Esc share what the "
                             "session leaves of it")

    args = parser.parse_args()

    engine = os.path.realpath(args.engine)
    lists = demo_session.DemoLists(engine)
    os.makedirs(args.out, exist_ok=True)
    xml_path = os.path.join(os.path.abspath(args.out), "memcheck.xml")
    size = (240, 150) if args.short else (800, 500)
    argv = ["valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=all",
            "--keep-debuginfo=yes", "--num-callers=40", "--xml=yes", f"--xml-file={xml_path}",
            f"--suppressions={os.path.join(os.path.dirname(os.path.abspath(__file__)), 'valgrind.supp')}",
            engine]
    if args.short:
        argv += ["-geometry", f"{size[0]}x{size[1]}"]

    start = time.monotonic()

    def Wait(seconds):
        """At most `seconds`, and no further than the time limit allows."""
        if args.time_limit is None:
            return seconds
        return max(10.0, min(seconds, start + args.time_limit - time.monotonic()))

    with demo_session.PrivateDisplay():
        # The demo finds reflect.rgb beside itself when the installed copy is missing.
        demo = demo_session.DemoProcess.Start(argv, cwd=os.path.dirname(engine),
                                              window_timeout=Wait(300))
        try:
            window_seconds = time.monotonic() - start
            RunSession(demo, lists, size, args.short)
            # The leak check at the end takes minutes under load: what time is left is its.
            status = demo.Quit(timeout=Wait(float("inf") if args.time_limit else 300))
        finally:
            demo.Kill()
    seconds = time.monotonic() - start
    frames = [line for line in demo.Output() if demo_session.FPS_LINE.search(line)]

    if status is None:
        # Stopped before valgrind wrote its report out.
        summary = ["no report: the demo was stopped"]
        failures = [f"the demo had not ended {seconds:.0f} s after the start, "
                    f"{seconds - window_seconds:.0f} s after its window came"]
    else:
        summary, failures = Judge(xml_path, engine)
    if status is not None and status != 0:
        failures.append(f"Esc ended the demo with status {status}, not 0")
    print(f"memcheck session: {seconds:.0f} s (window after {window_seconds:.0f} s), window {size[0]}x{size[1]}, exit status {status}")
    for line in summary:
        print("  " + line)
    print("  frame rate: " + (frames[-1] if frames else "no report"))
    print(f"report: {xml_path}")
    for line in failures:
        print("FAIL " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
