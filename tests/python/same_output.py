# Runs one script under several interpreters, each with its own module directory, and checks
# that every run succeeds and prints the same text.
#   same_output.py SCRIPT INTERPRETER MODULE_DIR [INTERPRETER MODULE_DIR ...]
import os
import subprocess
import sys

script, pairs = sys.argv[1], sys.argv[2:]
outputs = []
for interpreter, module_dir in zip(pairs[0::2], pairs[1::2]):
    env = dict(os.environ, PYTHONPATH=module_dir)
    out = subprocess.run([interpreter, script], env=env, stdout=subprocess.PIPE, check=True).stdout
    outputs.append((interpreter, out.decode()))
    print("== %s\n%s" % (interpreter, out.decode()), end="")
first = outputs[0][1]
for interpreter, out in outputs[1:]:
    if out != first:
        sys.exit("%s printed something else than %s" % (interpreter, outputs[0][0]))
if not first.strip():
    sys.exit("no output")
