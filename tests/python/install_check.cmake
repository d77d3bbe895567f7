# Installs the build tree BIN into a scratch PREFIX and checks what a user gets: the header,
# the library, the bundled ephemeris, each Python module importable from its directory, and a
# C program built against the install through find_package(telvac) and through pkg-config.
# Then the install is moved elsewhere and the build tree's data put out of sight (the test runs
# alone): the library, the Python package and telvac_now find their data from their own
# place, and with the data gone every message lists the places searched.

# The build tree's data back in sight if a run was cut short while it was hidden.
set(hidden "${BIN}/data.out-of-sight")
if(EXISTS "${hidden}" AND NOT EXISTS "${BIN}/data")
  file(RENAME "${hidden}" "${BIN}/data")
endif()
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BIN}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

foreach(f "${INCDIR}/telva.h" "${INCDIR}/telva_r.h" "${LIBDIR}/libtelvac.so" "${LIBDIR}/pkgconfig/telvac.pc"
          "${LIBDIR}/cmake/telvac/telvacConfig.cmake"
          "${LIBDIR}/cmake/telvac/telvacConfigVersion.cmake")
  if(NOT EXISTS "${PREFIX}/${f}")
    message(SEND_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB eph "${PREFIX}/${DATADIR}/*")
if(NOT eph)
  message(SEND_ERROR "no ephemeris installed in ${DATADIR}")
endif()

foreach(major 2 3)
  set(py "${PY${major}}")
  if(NOT py)
    continue()
  endif()
  set(dir "${PY${major}DIR}")
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${PREFIX}/${dir}")
  endif()
  if(NOT EXISTS "${dir}/telvac.pyi")
    message(SEND_ERROR "no telvac.pyi in ${dir}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${dir}" "${py}" -c
            "import telvac, os, sys; assert os.path.realpath(telvac.__file__).startswith(os.path.realpath(sys.argv[1])), telvac.__file__; assert telvac.Cal2JD(2000, 1, 1, 12.0) == 2451545.0; print(telvac.__file__)"
            "${dir}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "installed module does not import under ${py}: ${out}${err}")
  else()
    message(STATUS "Python ${major}: ${out}")
  endif()
endforeach()

# find_package(telvac) and telvac::telvac.
set(work "${PREFIX}-consumer")
file(REMOVE_RECURSE "${work}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SRC}/install_consumer" -B "${work}" -G "${GENERATOR}"
                        "-DCMAKE_PREFIX_PATH=${PREFIX}" -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${work}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
if(rc EQUAL 0)
  execute_process(COMMAND "${work}/consumer" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
if(NOT rc EQUAL 0)
  message(SEND_ERROR "find_package consumer failed: ${out}${err}")
endif()

# pkg-config.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig"
                          ${PKG_CONFIG} --cflags --libs telvac
                  OUTPUT_VARIABLE flags RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "pkg-config does not know telvac")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  execute_process(COMMAND "${CC}" -std=c99 "${SRC}/install_consumer/consumer.c" ${flags}
                          "-Wl,-rpath,${PREFIX}/${LIBDIR}" -o "${work}/consumer_pc"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    execute_process(COMMAND "${work}/consumer_pc" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "pkg-config consumer failed (${flags}): ${out}${err}")
  endif()
endif()

# Installed for a prefix other than the configured one, then moved: each object finds the data
# relative to its own place, not in the configured prefix nor in the build tree (hidden).
set(moved "${PREFIX}-moved")
file(REMOVE_RECURSE "${moved}")
file(RENAME "${PREFIX}" "${moved}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND "${CC}" -std=c99 "${SRC}/install_consumer/data_search.c" "-I${moved}/${INCDIR}"
                        "-L${moved}/${LIBDIR}" -ltelvac "-Wl,-rpath,${moved}/${LIBDIR}" -o "${work}/data_search"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "data_search.c does not build: ${out}${err}")
endif()
set(py_dir "${PY3DIR}")
if(NOT IS_ABSOLUTE "${py_dir}")
  set(py_dir "${moved}/${py_dir}")
endif()
set(py_search [=[
import sys, telva
try:
    print("ephemeris", telva.Ephemeris().path)
except telva.EphemerisError as e:
    print("error", e)
    sys.exit(1)
]=])
set(py_module [=[
import telvac
earth = telvac.new_Body()
telvac.Body_number_set(earth, 3)
moon = telvac.new_Body()
telvac.Body_number_set(moon, 11)
print("status", telvac.AppPlanet(2451545.0, moon, earth)[0])
]=])
file(RENAME "${BIN}/data" "${hidden}")
# (what, phase, command, exit status wanted, text wanted in the output); phase "found" with
# the data installed, "gone" with the ephemeris and the star catalog removed from it.
set(cases
  "C library|found|${work}/data_search|0|${moved}/${LIBDIR}/"
  "Python package|found|${PY3}@-c@${py_search}|0|ephemeris ${py_dir}/telva/"
  "Python module telvac|found|${PY3}@-c@${py_module}|0|status 0"
  "telvac_now|found|${moved}/bin/telvac_now@--utc@2024-10-17@--objects@sun,Vega,ceres|0|Vega"
  "C library|gone|${work}/data_search|1|looked in JPLEPH in the working directory, ${BIN}/data/"
  "C library|gone|${work}/data_search|1|${moved}/${LIBDIR}/../${DATADIR}/"
  "Python package|gone|${PY3}@-c@${py_search}|1|${py_dir}/telva/"
  "telvac_now|gone|${moved}/bin/telvac_now@--objects@sun|1|bright_stars.tsv is missing (looked in ${BIN}/data/bright_stars.tsv, ${moved}/bin/../${LIBDIR}/../${DATADIR}/bright_stars.tsv")
foreach(phase found gone)
  if(phase STREQUAL "gone")
    file(GLOB data_files "${moved}/${DATADIR}/*.bin" "${moved}/${DATADIR}/bright_stars.tsv")
    file(REMOVE ${data_files})
  endif()
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 what)
    list(GET fields 1 case_phase)
    list(GET fields 2 command)
    list(GET fields 3 want_rc)
    list(GET fields 4 want_text)
    if(NOT case_phase STREQUAL phase)
      continue()
    endif()
    string(REPLACE "@" ";" command "${command}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${py_dir}" ${command}
                    WORKING_DIRECTORY "${work}" TIMEOUT 120
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(FIND "${out}${err}" "${want_text}" at)
    if(NOT rc STREQUAL want_rc OR at EQUAL -1)
      message(SEND_ERROR "moved install, data ${phase}, ${what}: exit ${rc} (wanted ${want_rc}), "
                         "output without '${want_text}':\n${out}${err}")
    endif()
  endforeach()
endforeach()
file(RENAME "${hidden}" "${BIN}/data")
file(REMOVE_RECURSE "${moved}")
