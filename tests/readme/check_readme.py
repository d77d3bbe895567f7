"""Keeps the README's examples working: its Python session must be the one the Python tests
run, and its C program must compile against the public header, link and run."""
import os
import re
import subprocess
import sys

source_dir, build_dir, library = sys.argv[1], sys.argv[2], sys.argv[3]
with open(os.path.join(source_dir, "README.md")) as f:
    readme = f.read()
blocks = dict((lang, text) for lang, text in re.findall(r"```(\w+)\n(.*?)```", readme, re.S))

with open(os.path.join(source_dir, "tests", "python", "readme_session.py")) as f:
    session = f.read()
if blocks.get("python") != session:
    sys.exit("README's Python session differs from tests/python/readme_session.py")

work = os.path.join(build_dir, "readme")
if not os.path.isdir(work):
    os.makedirs(work)
program = os.path.join(work, "moon.c")
with open(program, "w") as f:
    f.write(blocks["c"])
exe = os.path.join(work, "moon")
libdir = os.path.dirname(library)
subprocess.check_call(["cc", "-std=c99", "-Wall", "-Wextra", "-Werror", program,
                       "-I", os.path.join(source_dir, "include"), "-L", libdir, "-ltelvac", "-lm",
                       "-Wl,-rpath," + libdir, "-o", exe])
out = subprocess.check_output([exe]).decode()
print(out)
if not re.match(r"Moon: ra \d+\.\d{6} h  dec -?\d+\.\d{5} deg  0\.00\d+ AU  zd \d+\.\d{4}  az \d+\.\d{4}", out):
    sys.exit("README's C program printed something unexpected: " + out)
