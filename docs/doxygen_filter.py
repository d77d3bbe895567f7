#!/usr/bin/python3
"""Doxygen input filter for the public headers: their comments are plain C comments written
for readers of the header; this turns them into documentation comments on the fly (the
headers themselves stay as they are).

  - a comment after code on the same line documents that member or macro  (/* -> /**<)
  - a comment that starts a line documents what follows it                 (/* -> /**)
  - the file's opening comment describes the file                          (\\file)
  - rulers (/* ----) stay plain comments
  - in the comment of a function that describes each of its parameters on lines of their
    own ("  name  text", "  a, b  text": the names of the prototype that follows), those lines
    become \\param fields, the list ending where the text comes back to the left, and
    "Returns ..." becomes \\return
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

PARAM_LINE = re.compile(r"^(\s*\*\s+)([A-Za-z_]\w*(?:\s*,\s*[A-Za-z_]\w*)*)(\s{2,})(\S.*)$")


def prototype_parameters(lines, start):
    """The parameter names of the TELVA_API prototype that starts at lines[start], or None."""
    if start >= len(lines) or "TELVA_API" not in lines[start] or "(" not in lines[start]:
        return None
    text = ""
    for line in lines[start:start + 12]:
        text += " " + line
        if ";" in line or "{" in line:
            break
    inside = text[text.index("(") + 1:text.rindex(")")] if ")" in text else ""
    names = set()
    for part in inside.split(","):
        found = re.findall(r"([A-Za-z_]\w*)\s*(?:\[[^]]*\])?\s*$", part.strip())
        if found and found[0] != "void":
            names.add(found[0])
    return names


def with_fields(lines):
    """The parameter and return lines of each function comment as Doxygen fields."""
    result = list(lines)
    i = 0
    while i < len(result):
        if not result[i].lstrip().startswith("/**"):
            i += 1
            continue
        end = i
        while end < len(result) and "*/" not in result[end]:
            end += 1
        params = prototype_parameters(result, end + 1)
        listed = set()
        for line in result[i + 1:end + 1] if params else []:
            m = PARAM_LINE.match(line)
            names = [n.strip() for n in m.group(2).split(",")] if m else []
            if names and all(n in params for n in names):
                listed.update(names)
        # Only a comment that lists every parameter gets fields (Doxygen refuses a partial list).
        if params and listed == params:
            block, indent = [], None
            for j in range(i, end + 1):
                line = result[j]
                m = PARAM_LINE.match(line) if j > i else None
                names = [n.strip() for n in m.group(2).split(",")] if m else []
                if m and all(n in params for n in names):
                    indent = len(m.group(1))
                    line = m.group(1) + "\\param " + ",".join(names) + " " + m.group(4)
                elif indent is not None:
                    body = re.match(r"^(\s*\*\s*)", line)
                    start = len(body.group(1)) if body else 0
                    if start <= indent:  # back to the left: the list has ended
                        block.append(" *")
                        indent = None
                if j > i and re.match(r"^\s*\*\s+Returns\b", line):
                    line = re.sub(r"^(\s*\*\s+)Returns\b\s*", r"\1\\return ", line)
                block.append(line)
            added = len(block) - (end + 1 - i)
            result[i:end + 1] = block
            end = i + len(block) - 1
            # The lines added are taken out of the blank lines after the prototype, so that
            # the lines of the declarations that follow keep their numbers.
            k = end + 1
            while added > 0 and k < len(result):
                if result[k].strip() == "" and ";" in "".join(result[end + 1:k]):
                    del result[k]
                    added -= 1
                else:
                    k += 1
        i = end + 1
    return result


out = with_fields(out)
sys.stdout.write("\n".join(out))
