"""Builds the wheel of telvac and telva through the project's CMake build (pyproject.toml).

``pip install .`` and ``python3 -m build --wheel`` come here.  The library is configured for the
interpreter that runs this script (TELVAC_PYTHON3), with no tests, benchmarks or Python 2
module, and only what a Python user imports is built: the module telvac (the whole library),
the package telva with its extension, and the bundled data.  CMake installs them into a
staging folder laid out as site-packages is:

    telvac.<EXT_SUFFIX>, telvac.pyi     the C library's own module and its stub
    telva/                              the numpy package (telva._telva finds telvac in ..)
    telva/data/                         the ephemeris, the leap-second table, the catalogs

and that folder becomes the wheel.  Each object finds the data relative to its own place
(TELVAC_DATA_RELATIVE_ONLY): neither the build folder nor the staging folder is compiled in.
Nothing is downloaded: CMake, the compiler, pybind11 and numpy are the machine's.

Environment: CMAKE (the cmake program, default cmake on PATH), TELVAC_BUILD_TYPE (default
RelWithDebInfo, the CMake route's), TELVAC_CMAKE_ARGS (more -D settings, split as a shell
does), CMAKE_BUILD_PARALLEL_LEVEL (jobs; default every core).
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
# Where the package's folders go below the staging prefix, and the data below them.
SITE = "site"
DATA = "telva/data"


def project_version():
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\s*telvac\s+VERSION\s+([0-9.]+)", f.read())
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(telvac VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    """Runs CMake once for both extensions and puts its staged install into build_lib."""

    def run(self):
        if self.inplace:
            raise RuntimeError("telvac: build in place with CMake (README), not with pip -e")
        cmake = os.environ.get("CMAKE") or shutil.which("cmake")
        if not cmake:
            raise RuntimeError("telvac: no cmake (Debian's cmake package)")
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        stage = os.path.abspath(os.path.join(self.build_temp, "stage"))
        shutil.rmtree(stage, ignore_errors=True)
        args = [
            cmake, "-S", HERE, "-B", build_dir,
            "-DCMAKE_BUILD_TYPE=" + os.environ.get("TELVAC_BUILD_TYPE", "RelWithDebInfo"),
            "-DCMAKE_INSTALL_PREFIX=" + stage,
            "-DTELVAC_BUILD_TESTS=OFF", "-DTELVAC_BUILD_BENCH=OFF", "-DTELVAC_BUILD_FUZZ=OFF",
            "-DTELVAC_PYTHON2=" + os.devnull + "/no-python2",
            "-DTELVAC_PYTHON3=" + sys.executable,
            "-DTELVAC_PYTHON3_INSTALL_DIR=" + SITE,
            "-DTELVA_PYTHON3_INSTALL_DIR=" + SITE,
            "-DTELVAC_EPHEMERIS_INSTALL_DIR=" + SITE + "/" + DATA,
            "-DTELVAC_DATA_RELATIVE_ONLY=ON",
        ]
        args += shlex.split(os.environ.get("TELVAC_CMAKE_ARGS", ""))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        self.spawn(args)
        self.spawn([cmake, "--build", build_dir, "-j", jobs,
                    "--target", "telva_python3", "telvac_ephemeris_data"])
        for component in ("python", "data"):
            self.spawn([cmake, "--install", build_dir, "--component", component, "--strip"])
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        staged = os.path.join(stage, SITE)
        for path in (os.path.join(staged, "telvac" + suffix),
                     os.path.join(staged, "telva", "_telva" + suffix),
                     os.path.join(staged, DATA)):
            if not os.path.exists(path):
                raise RuntimeError("telvac: the CMake build made no " + path)
        # build_lib holds nothing else (no package comes from the source tree): what an earlier
        # build put there and this one did not make stays out of the wheel.
        shutil.rmtree(self.build_lib, ignore_errors=True)
        self.copy_tree(staged, self.build_lib)


setup(
    version=project_version(),
    # The two extensions are made by CMake (CMakeBuild); they are named here so that the wheel
    # is one for this interpreter and platform.
    ext_modules=[Extension("telvac", sources=[]), Extension("telva._telva", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": os.path.join("build", "pip")}},
)
