# Installs the build tree BIN into a scratch PREFIX and checks what a user gets: the header,
# the library, the bundled ephemeris, each Python module importable from its directory, and a
# C program built against the install through find_package(telvac) and through pkg-config.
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
