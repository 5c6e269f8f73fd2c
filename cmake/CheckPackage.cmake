# Builds the Debian package into OUT and fails on any lintian error or
# warning, or when the fallback Depends list names other packages than
# dpkg-shlibdeps found. Run by CTest:
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DOUT=... -DLINTIAN=...
#         -DFALLBACK="libc6 (>= 2.34), ..." [-DSHLIBDEPS=...] -P CheckPackage.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -G DEB -B "${OUT}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (status ${rc}):\n${out}")
endif()
file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${OUT}, found ${count}:\n${out}")
endif()

execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --display-info "${debs}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# Some hardening tags are only information to lintian; the package is built
# to have none of them.
if(NOT rc EQUAL 0 OR out MATCHES ": hardening-")
  message(FATAL_ERROR "lintian (status ${rc}):\n${out}")
endif()
if(NOT out STREQUAL "")
  message(STATUS "lintian, information only:\n${out}")
endif()

# Only package names are compared: the least versions move with the
# distribution the package is built on.
function(package_names depends out_var)
  string(REGEX REPLACE " *\\([^)]*\\)" "" depends "${depends}")
  string(REGEX REPLACE " *, *" ";" depends "${depends}")
  string(STRIP "${depends}" depends)
  list(SORT depends)
  set(${out_var} "${depends}" PARENT_SCOPE)
endfunction()
if(SHLIBDEPS)
  execute_process(COMMAND dpkg-deb -f "${debs}" Depends
                  RESULT_VARIABLE rc OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
  package_names("${depends}" found)
  package_names("${FALLBACK}" fallback)
  if(NOT found STREQUAL fallback)
    message(FATAL_ERROR "Depends is \"${depends}\", but the fallback list in cmake/Packaging.cmake "
                        "is \"${FALLBACK}\": make them name the same packages")
  endif()
endif()
file(REMOVE_RECURSE "${OUT}")
