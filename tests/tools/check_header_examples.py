"""The examples of the C reference: one program per installed header (docs/examples/NAME.c
for include/NAME.h, the headers CMakeLists.txt installs), each compiled as a user compiles it
(C99, warnings as errors, the public headers only) against the library, and run in a scratch
folder: it must exit 0 and print something.

    /usr/bin/python3 check_header_examples.py SOURCE_DIR LIBRARY CC
"""
import os
import re
import subprocess
import sys
import tempfile

source_dir, library, cc = sys.argv[1:4]
with open(os.path.join(source_dir, "CMakeLists.txt")) as f:
    installed = re.findall(r"include/(telva\w*)\.h", re.search(r"install\(FILES (include/.*?)DESTINATION", f.read()).group(1))
examples_dir = os.path.join(source_dir, "docs", "examples")
examples = sorted(n[:-2] for n in os.listdir(examples_dir) if n.endswith(".c"))
failures = []
if sorted(installed) != examples:
    failures.append("headers installed %s, examples %s" % (sorted(installed), examples))
libdir = os.path.dirname(os.path.abspath(library))
with tempfile.TemporaryDirectory() as work:
    for name in examples:
        src, exe = os.path.join(examples_dir, name + ".c"), os.path.join(work, name)
        built = subprocess.run([cc, "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", src,
                                "-I", os.path.join(source_dir, "include"), "-L", libdir, "-ltelvac", "-lm",
                                "-Wl,-rpath," + libdir, "-o", exe],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        if built.returncode != 0:
            failures.append("%s.c does not compile:\n%s" % (name, built.stdout))
            continue
        ran = subprocess.run([exe], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             universal_newlines=True, timeout=120)
        print("%s.c:\n%s" % (name, ran.stdout.rstrip()))
        if ran.returncode != 0 or not ran.stdout.strip():
            failures.append("%s.c: exit %d" % (name, ran.returncode))
for f in failures:
    print("FAIL " + f)
print("%d examples, %d failures" % (len(examples), len(failures)))
sys.exit(1 if failures else 0)
