# Configures and builds the program as a sysop who only installs would, on a
# machine without the test libraries: GoogleTest is not found and libvterm's
# pkg-config file is out of sight; everything else stays where it is.
# Then checks that -DPX_TESTS=ON turns the same gap into an error. Run by CTest:
#   cmake -DSOURCE=... -DSCRATCH=... -DGENERATOR=... -DCXX=... [-DMAKE=...]
#         [-DPKG_CONFIG=...] -P CheckWithoutTestLibraries.cmake
file(REMOVE_RECURSE "${SCRATCH}")

# A pkg-config search path holding every .pc file but vterm.pc.
set(pc_dir "${SCRATCH}/pkgconfig")
file(MAKE_DIRECTORY "${pc_dir}")
if(PKG_CONFIG)
  execute_process(COMMAND "${PKG_CONFIG}" --variable pc_path pkg-config
                  OUTPUT_VARIABLE pc_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE ":" ";" pc_path "${pc_path}")
  foreach(dir ${pc_path} $ENV{PKG_CONFIG_PATH})
    file(GLOB pcs "${dir}/*.pc")
    foreach(pc ${pcs})
      get_filename_component(name "${pc}" NAME)
      if(NOT name STREQUAL "vterm.pc" AND NOT EXISTS "${pc_dir}/${name}")
        file(CREATE_LINK "${pc}" "${pc_dir}/${name}" SYMBOLIC)
      endif()
    endforeach()
  endforeach()
endif()

set(hide
    "${CMAKE_COMMAND}" -E env "PKG_CONFIG_LIBDIR=${pc_dir}" --unset=PKG_CONFIG_PATH
    "${CMAKE_COMMAND}" -S "${SOURCE}" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "-DPX_GTEST_SOURCE_DIR=${SCRATCH}/no-googletest")
if(MAKE)
  list(APPEND hide "-DCMAKE_MAKE_PROGRAM=${MAKE}")
endif()

# As the README's Install section does it.
execute_process(COMMAND ${hide} -B "${SCRATCH}/build" -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure without the test libraries failed (status ${rc}):\n${out}")
endif()
# Both named: each of the two really was out of sight.
if(NOT out MATCHES "Tests skipped: GoogleTest \\(libgtest-dev\\), libvterm \\(libvterm-dev\\) not found")
  message(FATAL_ERROR "configure did not say that the tests were skipped for want of both:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${SCRATCH}/build" --parallel 4
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS "${SCRATCH}/build/plixcfg")
  message(FATAL_ERROR "build without the test libraries failed (status ${rc}):\n${out}")
endif()

execute_process(COMMAND ${hide} -B "${SCRATCH}/strict" -DPX_TESTS=ON
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0 OR NOT out MATCHES "PX_TESTS=ON, but GoogleTest")
  message(FATAL_ERROR "-DPX_TESTS=ON without the test libraries did not fail as it should (status ${rc}):\n${out}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
