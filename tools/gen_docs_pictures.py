#!/usr/bin/python3
"""Draws the README's pictures with telvac_now: the chart (docs/sky-chart.png) and the night plot
(docs/night-plot.png) of Greenwich on 2025-01-05 at 18:30 UTC, the README's third command.

    /usr/bin/python3 tools/gen_docs_pictures.py build/tools/telvac_now [FOLDER]

FOLDER defaults to docs/ of the source tree; the test suite draws them into a folder of its
own to see that this still works.  Prints telvac_now's report lines; exit status telvac_now's.
"""
import os
import subprocess
import sys

ARGS = ["--utc", "2025-01-05T18:30:00Z"]


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    folder = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
    p = subprocess.run([argv[1]] + ARGS + ["--chart", os.path.join(folder, "sky-chart.png"),
                                           "--night", os.path.join(folder, "night-plot.png")],
                       capture_output=True, text=True)
    sys.stdout.write("".join(l + "\n" for l in p.stdout.splitlines() if "written to" in l))
    sys.stderr.write(p.stderr)
    return p.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
