#!/usr/bin/python3
"""Doxygen input filter for the public headers: their comments are plain C comments written
for readers of the header; this turns them into documentation comments on the fly (the
headers themselves stay as they are).

  - a comment after code on the same line documents that member or macro  (/* -> /**<)
  - a comment that starts a line documents what follows it                 (/* -> /**)
  - the file's opening comment describes the file                          (\\file)
  - rulers (/* ----) stay plain comments
"""
import re
import sys

with open(sys.argv[1]) as f:
    lines = f.read().split("\n")
out = []
first = True
for line in lines:
    stripped = line.lstrip()
    if first and stripped.startswith("/*"):
        line = line.replace("/*", "/** \\file\n *", 1) if not stripped.startswith("/**") else line
        first = False
    elif stripped.startswith("/*") and not stripped.startswith("/**") and not stripped.startswith("/* ---"):
        line = line.replace("/*", "/**", 1)
    elif not stripped.startswith("/*") and not stripped.startswith("*"):
        line = re.sub(r"(\S.*?)\s/\*(?![*!])", r"\1 /**<", line, count=1)
    if stripped and not stripped.startswith("/*"):
        first = False
    out.append(line)
sys.stdout.write("\n".join(out))
