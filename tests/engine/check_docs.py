#!/usr/bin/env python3
"""engine(1), sgi2pnm(1), pnm2sgi(1) and engine's bash completion agree with the programs.

The pages render without a warning and name every option of engine --help; the completion offers
exactly those options (and -h), and each table's names after the option that takes them.
Usage: check_docs.py ENGINE DOCS_DIR
"""
import os
import re
import subprocess
import sys


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def complete(script, words):
    """What the completion offers for the command line `words`, the last one being completed."""
    line = " ".join("'%s'" % w for w in words)
    run = subprocess.run(["bash", "-c", 'compopt() { :; }; source "$0"; COMP_WORDS=(%s); '
                          'COMP_CWORD=%d; _engine; printf "%%s\\n" "${COMPREPLY[@]}"'
                          % (line, len(words) - 1), script],
                         capture_output=True, text=True, check=True)
    return sorted(w for w in run.stdout.split("\n") if w)


def main():
    engine, docs = sys.argv[1], sys.argv[2]
    helped = subprocess.run([engine, "--help"], capture_output=True, text=True, check=True).stdout
    options = sorted(re.findall(r"^  (--[a-z][a-z-]*)", helped, re.M))

    for page in ("engine.1", "sgi2pnm.1", "pnm2sgi.1"):
        path = os.path.join(docs, page)
        run = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True,
                             env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
        if run.returncode != 0 or run.stderr:
            fail("%s does not render cleanly: %s" % (page, run.stderr))
    page = open(os.path.join(docs, "engine.1"), encoding="utf-8").read()
    missing = [o for o in options if "\\fB" + o.replace("-", "\\-") + "\\fR" not in page]
    if missing:
        fail("engine.1 lacks %s" % " ".join(missing))

    script = os.path.join(docs, "engine.bash")
    offered = complete(script, ["engine", "-"])
    if offered != sorted(options + ["-h"]):
        fail("the completion offers %s, --help lists %s" % (offered, options))
    for option, expected in (("--engine", ["boxer6", "inline4", "v6"]),
                             ("--style", ["reflective", "solid", "wireframe"])):
        got = complete(script, ["engine", option, ""])
        if got != expected:
            fail("after %s the completion offers %s, not %s" % (option, got, expected))
    if complete(script, ["engine", "--frames", ""]):
        fail("the completion offers values for --frames")
    print("docs: 3 pages render, %d options in the page and the completion" % len(options))


if __name__ == "__main__":
    main()
