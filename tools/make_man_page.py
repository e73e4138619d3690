#!/usr/bin/env python3
"""A manual page made from a program's --help, so that the two say the same.

The first line of the help is the usage ("usage: NAME ARGS"), the second says what the program
does in one sentence; the rest describes it. Usage: make_man_page.py PROGRAM VERSION OUT [SEE_ALSO]
"""
import os
import subprocess
import sys


def roff(text):
    text = text.replace("\\", "\\\\").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def main():
    program, version, out = sys.argv[1:4]
    see_also = sys.argv[4:]
    lines = subprocess.run([program, "--help"], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    usage = lines[0].split(None, 2)
    if len(usage) < 2 or usage[0].lower() != "usage:" or len(lines) < 2:
        sys.exit("%s: its --help does not start with a usage line and a summary" % program)
    name = os.path.basename(usage[1])
    summary = lines[1].rstrip(".").split(";")[0]
    page = [".TH %s 1 \"\" \"Quillworks %s\" \"User Commands\"" % (name.upper(), version),
            ".SH NAME", "%s \\- %s" % (roff(name), roff(summary[:1].lower() + summary[1:])),
            ".SH SYNOPSIS", ".B %s" % roff(name)]
    if len(usage) > 2:
        page.append(roff(usage[2]))
    page += [".SH DESCRIPTION", roff(" ".join(l.strip() for l in lines[1:] if l.strip()))]
    if see_also:
        page += [".SH \"SEE ALSO\"", ",\n".join(".BR %s (1)" % s for s in see_also)]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
