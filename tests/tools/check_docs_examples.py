"""The README's and the tutorial's telva examples run as written, with the interpreter they
name, and every command of the README that runs Python names /usr/bin/python3 (another
python3 first on the PATH may have no numpy).

    /usr/bin/python3 check_docs_examples.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

source_dir, build_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []
with open(os.path.join(source_dir, "README.md")) as f:
    readme = f.read()
with open(os.path.join(source_dir, "docs", "python", "tutorial.rst")) as f:
    tutorial = f.read()

examples = [("README block %d" % i, b) for i, b in enumerate(re.findall(r"```python3\n(.*?)```", readme, re.S))]
for i, block in enumerate(re.findall(r"\.\. code-block:: python3\n\n((?:(?: {4}.*)?\n)+)", tutorial)):
    examples.append(("tutorial task %d" % (i + 1), "\n".join(l[4:] for l in block.splitlines()) + "\n"))
if sum(1 for n, _ in examples if n.startswith("README")) < 3 or sum(1 for n, _ in examples if n.startswith("tutorial")) != 3:
    failures.append("examples found: %s" % [n for n, _ in examples])

env = dict(os.environ, PYTHONPATH=os.path.join(build_dir, "python3"))
for name, code in examples:
    if "telva" not in code:
        failures.append("%s does not use telva" % name)
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "example.py")
        with open(path, "w") as f:
            f.write(code)
        p = subprocess.run(["/usr/bin/python3", path], cwd=work, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, universal_newlines=True, timeout=240)
    if p.returncode != 0 or not p.stdout.strip():
        failures.append("%s: exit %d, stdout %r, stderr %s" % (name, p.returncode, p.stdout[-200:], p.stderr[-800:]))
    else:
        print("%s:\n%s" % (name, p.stdout.strip()[-400:]))

# Commands that run Python: the interpreter is named in full.
for n, line in enumerate(readme.splitlines(), 1):
    for m in re.finditer(r"([\w/.-]*)python3 (-m |-c |\S+\.py)", line):
        if m.group(1) != "/usr/bin/":
            failures.append("README line %d runs %spython3, not /usr/bin/python3: %s" % (n, m.group(1), line.strip()))

for f in failures:
    print("FAIL " + f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
