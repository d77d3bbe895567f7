#!/usr/bin/env bash
# Installs what building, testing and benchmarking telvac needs on a Debian 12 machine.
# Python 2.7 comes from Debian 11 (bullseye), pinned low so nothing else is taken from it.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ! -x /usr/bin/python2.7 ] || [ ! -f /usr/include/python2.7/Python.h ]; then
  # The first archive URI that apt already uses (one-line or deb822 sources), security excluded.
  mirror=$( { grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '{print $2}';
              grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}'; } \
            | grep -v security | head -n 1 || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  printf 'Types: deb\nURIs: %s\nSuites: bullseye\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "${mirror%/}" | $SUDO tee /etc/apt/sources.list.d/telvac-bullseye.sources >/dev/null
  printf 'Package: *\nPin: release n=bullseye\nPin-Priority: 100\n' \
    | $SUDO tee /etc/apt/preferences.d/telvac-bullseye >/dev/null
fi

$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
  cmake g++ make pkg-config clang libclang-rt-14-dev libomp-dev googletest libgtest-dev libbenchmark-dev liberfa-dev \
  python3-dev python3-pytest python3-numpy python3-erfa valgrind python3-venv python3-setuptools python3-wheel python3-build \
  pybind11-dev python3-pybind11 python3-dask python3-distributed python3-pandas python3-matplotlib \
  python3-skyfield python3-jplephem python3-ephem python3-astropy python3-psutil doxygen tzdata \
  libsleef-dev libboost-dev python3-scipy python3-sphinx python3-numpydoc kstars-data python3-sgp4 zlib1g-dev
# Headless Chromium for the page test of telvac_now --serve (driven by playwright-core, tools/js).
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends chromium
if [ ! -f /usr/include/python2.7/Python.h ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends -t bullseye python2.7-dev
fi

# The JavaScript references of the benchmarks and tests and the sky data's source
# (tools/js/package.json, locked): the npm registry only.  Node and npm come with the machine; where they are missing, Debian's.
if ! command -v npm >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
(cd "$(dirname "$0")/../tools/js" && npm ci --no-audit --no-fund --loglevel=error)
