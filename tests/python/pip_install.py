"""pip install of the source tree into a fresh virtual environment, offline, and what a user
then runs from a folder of their own: the README's Python session and its everyday telva
tasks print what they print from the build tree, with telvac, telva and the data found in the
environment alone.  Then the same for a wheel made with `python3 -m build --wheel`.

    pip_install.py SOURCE_DIR WORK_DIR BUILD_PYTHON_DIR BUILD_TYPE

The source tree is mirrored into WORK_DIR/src (files whose content changed are written anew,
so that their time is newer than anything built from them; files gone from the source are
removed), and pip builds in that copy, in its build/pip folder, which it keeps between runs:
a later run rebuilds what CMake's own dependencies say changed, as any incremental build.  The
environments are made anew every run.  Nothing is fetched: pip runs with --no-index and
without build isolation, on the machine's setuptools, wheel, cmake and compiler.
"""
import filecmp
import os
import re
import shutil
import subprocess
import sys
import time

source_dir, work_dir, build_python, build_type = sys.argv[1:5]
source_dir = os.path.realpath(source_dir)
work_dir = os.path.realpath(work_dir)
copy_dir = os.path.join(work_dir, "src")
python = "/usr/bin/python3"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message, flush=True)


# What a user's source tree has and the copy does not take: build folders, the repository, what
# earlier pip or build runs left, node's packages, Python's caches.
def skipped(rel, name):
    top = rel == ""
    return (name in (".git", "__pycache__", "node_modules", "artifacts")
            or (top and (name.startswith("build") or name == "dist"))
            or name.endswith(".egg-info"))


def mirror(src, dst):
    os.makedirs(dst, exist_ok=True)
    wanted = set()
    for root, dirs, files in os.walk(src):
        rel = os.path.relpath(root, src)
        rel = "" if rel == "." else rel
        dirs[:] = [d for d in dirs if not skipped(rel, d)
                   and os.path.realpath(os.path.join(root, d)) != work_dir]
        os.makedirs(os.path.join(dst, rel), exist_ok=True)
        for name in files:
            if skipped(rel, name):
                continue
            s, d = os.path.join(root, name), os.path.join(dst, rel, name)
            wanted.add(os.path.normpath(os.path.join(rel, name)))
            if not os.path.isfile(d) or not filecmp.cmp(s, d, shallow=False):
                if os.path.lexists(d):
                    os.remove(d)
                shutil.copyfile(s, d)
                shutil.copymode(s, d)
    for root, dirs, files in os.walk(dst):
        rel = os.path.relpath(root, dst)
        rel = "" if rel == "." else rel
        dirs[:] = [d for d in dirs if not skipped(rel, d)]
        for name in files:
            if os.path.normpath(os.path.join(rel, name)) not in wanted and not skipped(rel, name):
                os.remove(os.path.join(root, name))


def environment():
    """The user's environment without this build's paths and the machine's pip settings."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PIP_", "PYTHON", "TELVAC_", "VIRTUAL_ENV"))}
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1",
               PIP_NO_CACHE_DIR="1", CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("JOBS", "4"),
               TELVAC_BUILD_TYPE=build_type)
    return env


def run(args, cwd, env, what):
    start = time.monotonic()
    done = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True)
    print(f"{what}: exit {done.returncode} in {time.monotonic() - start:.1f} s", flush=True)
    if done.returncode != 0:
        print(done.stdout[-6000:])
    return done


def fresh_venv(name):
    path = os.path.join(work_dir, name)
    shutil.rmtree(path, ignore_errors=True)
    subprocess.check_call([python, "-m", "venv", "--system-site-packages", path])
    return path


# The README's blocks a Python user runs: the telvac session, the whole catalog and the three
# everyday tasks (the Dask block needs a cluster: its own tests run it).
with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as f:
    readme = f.read()
blocks = [("session", b) for b in re.findall(r"```python\n(.*?)```", readme, re.S)]
blocks += [(f"task {i}", b) for i, b in enumerate(re.findall(r"```python3\n(.*?)```", readme, re.S))
           if "import dask" not in b]
if len(blocks) < 5:
    fail(f"README: {len(blocks)} Python blocks found, the session and four telva blocks expected")
scripts_dir = os.path.join(work_dir, "user")
shutil.rmtree(scripts_dir, ignore_errors=True)
os.makedirs(scripts_dir)
for i, (what, text) in enumerate(blocks):
    with open(os.path.join(scripts_dir, f"block{i}.py"), "w", encoding="utf-8") as f:
        f.write(text)

# Where the installed objects come from and where they find their data: the environment only.
WHERE = r"""
import ctypes, os, sys, sysconfig
import telvac, telva, telva._telva
site = os.path.realpath(sysconfig.get_paths()["platlib"])
for m in (telvac, telva, telva._telva):
    assert os.path.realpath(m.__file__).startswith(site + os.sep), (m.__name__, m.__file__, site)
lib = ctypes.CDLL(telvac.__file__)
folders, buf = [], ctypes.create_string_buffer(4096)
while lib.telva_data_folder(len(folders), buf, ctypes.c_size_t(len(buf))) == 0:
    folders.append(buf.value.decode())
assert [os.path.realpath(f) for f in folders] == [os.path.join(site, "telva", "data")], folders
path = os.fsdecode(telva.Ephemeris().path)
assert os.path.realpath(path) == os.path.join(site, "telva", "data", "de405-1960-2060.bin"), path
print("telvac", telvac.__file__)
print("telva", telva.__version__, telva.__file__)
print("data", folders[0])
"""


def check_env(venv, label, reference):
    py = os.path.join(venv, "bin", "python3")
    done = run([py, "-c", WHERE], scripts_dir, environment(), f"{label}: import telvac, telva")
    if done.returncode != 0:
        fail(f"{label}: the installed modules or their data are not the environment's")
        return
    print(done.stdout, end="")
    for i, (what, _) in enumerate(blocks):
        done = run([py, f"block{i}.py"], scripts_dir, environment(), f"{label}: README {what}")
        if done.returncode != 0:
            fail(f"{label}: README {what} failed")
        elif done.stdout != reference[i]:
            fail(f"{label}: README {what} printed\n{done.stdout}\nwhere the build tree printed\n{reference[i]}")


# What the build tree prints for each block.
reference = []
tree_env = dict(environment(), PYTHONPATH=build_python)
for i, (what, _) in enumerate(blocks):
    done = run([python, f"block{i}.py"], scripts_dir, tree_env, f"build tree: README {what}")
    if done.returncode != 0:
        fail(f"build tree: README {what} failed")
    reference.append(done.stdout)

mirror(source_dir, copy_dir)

venv = fresh_venv("venv-pip")
done = run([os.path.join(venv, "bin", "pip"), "install", "--no-build-isolation", "--no-index", copy_dir],
           work_dir, environment(), "pip install --no-build-isolation --no-index")
if done.returncode != 0:
    fail("pip install failed")
else:
    check_env(venv, "pip install", reference)

wheels = os.path.join(work_dir, "wheels")
shutil.rmtree(wheels, ignore_errors=True)
done = run([python, "-m", "build", "--no-isolation", "--wheel", "--outdir", wheels, copy_dir],
           work_dir, environment(), "python3 -m build --no-isolation --wheel")
if done.returncode != 0:
    fail("python3 -m build --wheel failed (Debian's python3-build: scripts/setup.sh)")
else:
    made = [w for w in os.listdir(wheels) if w.endswith(".whl")]
    tag = "cp%d%d-cp%d%d-" % (sys.version_info[:2] * 2)
    if len(made) != 1 or tag not in made[0]:
        fail(f"the wheels made: {made}, one for {tag} expected")
    else:
        print("wheel", made[0])
        venv = fresh_venv("venv-wheel")
        done = run([os.path.join(venv, "bin", "pip"), "install", "--no-index", os.path.join(wheels, made[0])],
                   work_dir, environment(), "pip install the wheel")
        if done.returncode != 0:
            fail("pip install of the wheel failed")
        else:
            check_env(venv, "wheel", reference)

if failures:
    sys.exit(f"{len(failures)} failures")
print("pip install and the wheel: telvac, telva and the README's Python blocks as in the build tree")
