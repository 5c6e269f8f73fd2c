# The Windows zip: cpack -G ZIP in the build folder makes
# plixcfg-VERSION-windows-x64.zip with both programs, a README as text
# (with the line ends Notepad wants) and the licence, all in one folder.
# README.txt is the short one for Windows sysops (doc/windows/README.txt),
# which points to the whole README.
foreach(pair "doc/windows/README.txt;README.txt" "LICENSE;LICENSE.txt")
  list(GET pair 0 from)
  list(GET pair 1 to)
  # Made at configure time: an edit of the source configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${from})
  file(READ ${PROJECT_SOURCE_DIR}/${from} px_text)
  string(REPLACE "\r\n" "\n" px_text "${px_text}")
  string(REPLACE "\n" "\r\n" px_text "${px_text}")
  file(WRITE ${CMAKE_BINARY_DIR}/${to} "${px_text}")
  install(FILES ${CMAKE_BINARY_DIR}/${to} DESTINATION .)
endforeach()

# The notices of what is built into the programs (cmake/Notices.cmake),
# each from the copyright file of the Debian package that provided it: the
# two header-only libraries, the mingw-w64 runtime and winpthreads, and GCC's
# C++ runtime, which -static links in.
include(${CMAKE_CURRENT_LIST_DIR}/Notices.cmake)
foreach(pair "libcli11-dev;CLI11.txt" "libtomlplusplus-dev;toml++.txt" "mingw-w64-x86-64-dev;mingw-w64.txt"
             "gcc-mingw-w64-base;gcc-runtime.txt" "../common-licenses/GPL-3;GPL-3.txt")
  list(GET pair 0 from)
  list(GET pair 1 to)
  set(from /usr/share/doc/${from})
  if(NOT from MATCHES "GPL-3$")
    set(from ${from}/copyright)
  endif()
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "${from} not found: scripts/deps.sh --windows installs it")
  endif()
  file(READ ${from} px_text)
  string(REPLACE "\r\n" "\n" px_text "${px_text}")
  string(REPLACE "\n" "\r\n" px_text "${px_text}")
  file(WRITE ${CMAKE_BINARY_DIR}/notices/${to} "${px_text}")
  install(FILES ${CMAKE_BINARY_DIR}/notices/${to} DESTINATION notices)
endforeach()
if(PX_TESTS_BUILT)
  px_notices_test(package_notices zip)
  px_reproducible_test(package_reproducible ZIP)
endif()

# No link time in the programs' headers, so that the same sources give the
# same zip (with SOURCE_DATE_EPOCH for the entries' times).
foreach(program plixcfg plixconf)
  target_link_options(${program} PRIVATE LINKER:--no-insert-timestamp)
endforeach()

set(CPACK_PACKAGE_NAME plixcfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The plixcfg maintainers")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME plixcfg-${PROJECT_VERSION}-windows-x64)
set(CPACK_STRIP_FILES ON)
include(CPack)
