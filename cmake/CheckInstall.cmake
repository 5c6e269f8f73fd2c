# Installs the package with dpkg into a scratch root and runs both programs
# from there (through the emulator for a cross build): plixcfg --version,
# then plixconf set and export in a folder of its own. Run by CTest:
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DOUT=... [-DEMULATOR=...] -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -G DEB -B "${OUT}/package"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB deb "${OUT}/package/*.deb")
if(NOT rc EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack failed (status ${rc}):\n${out}")
endif()
# An empty root of dpkg's own: the package's libraries are the machine's
# (of the target's architecture), which that root does not list.
set(root "${OUT}/root")
file(MAKE_DIRECTORY "${root}/var/lib/dpkg/info" "${root}/var/lib/dpkg/updates" "${OUT}/door")
file(TOUCH "${root}/var/lib/dpkg/status")
execute_process(COMMAND dpkg --root=${root} --log=/dev/null --force-architecture --force-depends
                        --force-not-root -i "${deb}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS "${root}/usr/bin/plixcfg")
  message(FATAL_ERROR "dpkg -i into ${root} failed (status ${rc}):\n${out}")
endif()
function(run expect)
  execute_process(COMMAND ${EMULATOR} ${ARGN} WORKING_DIRECTORY "${OUT}/door"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${expect}")
    message(FATAL_ERROR "${ARGN} (status ${rc}) printed:\n${out}${err}")
  endif()
endfunction()
run("^plixcfg [0-9.]+\n$" "${root}/usr/bin/plixcfg" --version)
run("^$" "${root}/usr/bin/plixconf" set SecurityLevel=10)
run("\nSecurityLevel = \"10\"\n" "${root}/usr/bin/plixconf" export)
message(STATUS "installed from ${deb} and ran both programs")
file(REMOVE_RECURSE "${OUT}")
