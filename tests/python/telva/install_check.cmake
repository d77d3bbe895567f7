# Installs the build tree BIN into a scratch PREFIX and checks the telva package there: its
# files beside the telvac module, that it imports from that directory, runs on that module's
# core and computes.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BIN}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(dir "${PYDIR}")
if(NOT IS_ABSOLUTE "${dir}")
  set(dir "${PREFIX}/${dir}")
endif()
foreach(f __init__.py __init__.pyi py.typed almanac.pyi civil.pyi minor.pyi satellite.pyi dask.pyi catalog.pyi
         field.pyi)
  if(NOT EXISTS "${dir}/telva/${f}")
    message(SEND_ERROR "not installed: ${dir}/telva/${f}")
  endif()
endforeach()
file(GLOB ext "${dir}/telva/_telva*.so")
if(NOT ext)
  message(SEND_ERROR "no extension _telva in ${dir}/telva")
endif()
file(GLOB module "${dir}/telvac*.so")
if(NOT module)
  message(SEND_ERROR "telvac is not installed beside telva in ${dir}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${dir}" "${PY}" -c [=[
import os, sys
import numpy as np


def cores():
    with open("/proc/self/maps") as maps:
        return {line.split()[-1] for line in maps if os.path.basename(line.split()[-1]).startswith("telvac.")}


here = os.path.realpath(sys.argv[1])
# The extension loads the installed telvac module as its core, alone or with telvac imported.
import telva
assert len(cores()) == 1 and next(iter(cores())).startswith(here), cores()
import telvac
assert cores() == {os.path.realpath(telvac.__file__)}, cores()
for m in (telva, telva._telva, telvac):
    assert os.path.realpath(m.__file__).startswith(here), m.__file__
ra, dec = telva.star_places(2451545.0, np.array([2.5, 14.0]), np.array([89.0, -60.0]))
assert ra.shape == (2,) and np.isfinite(ra).all(), ra
print(telva.__file__)
]=] "${dir}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "installed telva does not work: ${out}${err}")
else()
  message(STATUS "telva: ${out}")
endif()
