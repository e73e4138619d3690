#!/usr/bin/env python3
"""After a failed ctest run of a sanitizer build: runs again, once, the tests that failed only
because LeakSanitizer's own tracer crashed while it stopped the program's threads at exit ("Tracer
caught signal", "LeakSanitizer has encountered a fatal error"), a rare fault of the checker under
load, not a finding. Any other failure, or a failed test whose output also holds a report,
fails at once.

    tools/rerun-checker-crashes.py BUILD_DIR [ctest options...]
"""
import re
import subprocess
import sys
from pathlib import Path

CRASH = "LeakSanitizer has encountered a fatal error"
REPORTS = ("ERROR: LeakSanitizer: detected memory leaks", "ERROR: AddressSanitizer",
           "runtime error:", "WARNING: ThreadSanitizer")


def failed_outputs(log_text):
    """Each failed test's name and output, from ctest's LastTest.log."""
    blocks = re.split(r"\n(?=\d+/\d+ Testing: )", log_text)
    for block in blocks:
        name = re.match(r"\d+/\d+ Testing: (.+)", block)
        if name and "\nTest Failed." in block:
            yield name.group(1).strip(), block


def main():
    build, ctest_options = Path(sys.argv[1]), sys.argv[2:]
    log = build / "Testing/Temporary/LastTest.log"
    failed = dict(failed_outputs(log.read_text(errors="replace")))
    if not failed:
        print("rerun-checker-crashes: no failed test in the log", file=sys.stderr)
        return 1
    real = [n for n, out in failed.items() if CRASH not in out or any(r in out for r in REPORTS)]
    if real:
        print(f"rerun-checker-crashes: {len(real)} test(s) failed for real: {', '.join(real)}",
              file=sys.stderr)
        return 1
    names = "|".join(re.escape(n) for n in failed)
    print(f"rerun-checker-crashes: LeakSanitizer's tracer crashed in {', '.join(failed)}; "
          "running them once more", file=sys.stderr)
    return subprocess.run(["ctest", "--test-dir", str(build), "--output-on-failure",
                           "--no-tests=error", "-R", f"^({names})$", *ctest_options]).returncode


if __name__ == "__main__":
    sys.exit(main())
