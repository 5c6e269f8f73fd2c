# Installing the manual pages and the package's documents, the Debian
# package, and the checks on both: that each page stays clean and that
# lintian passes the package. Included from the top-level CMakeLists.txt
# after the targets, the install rules and the tests.
#
# Run as a script (cmake -DPAGE=... -DGROFF=... [-DMAN=...] -P Packaging.cmake)
# it is that check: it fails on any warning, since groff and man report them
# on standard error but still end with status 0.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff -man -ww -z ${PAGE} (status ${rc}):\n${err}")
  endif()
  if(MAN)
    # man renders for the terminal width and complains about a locale the
    # machine lacks; fix both so the result depends on the page alone.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 LC_ALL=C
                            "${MAN}" --warnings -l "${PAGE}"
                    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
      message(FATAL_ERROR "man --warnings -l ${PAGE} (status ${rc}):\n${err}")
    endif()
  endif()
  return()
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
  return()
endif()

find_program(PX_GZIP gzip REQUIRED)

# Compresses FILE into the build tree as Debian wants it: no name or time
# stamp, so the same input always gives the same bytes.
function(px_gzip file out_var)
  get_filename_component(name ${file} NAME)
  set(copy ${CMAKE_BINARY_DIR}/compressed/${name})
  add_custom_command(OUTPUT ${copy}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${file} ${copy}
                     COMMAND ${PX_GZIP} -n -9 -f ${copy}
                     DEPENDS ${file} VERBATIM)
  set(${out_var} ${copy}.gz PARENT_SCOPE)
endfunction()

# Manual pages: a page added to this list is compressed, installed into the
# section its name ends in, and checked by the suite.
set(PX_MANPAGES ${PROJECT_SOURCE_DIR}/doc/plixcfg.1 ${PROJECT_SOURCE_DIR}/doc/plixconf.1)
set(px_compressed)
foreach(page ${PX_MANPAGES})
  px_gzip(${page} gz)
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND px_compressed ${gz})
endforeach()

# The package's own documents. A native package (a version without a
# Debian revision) keeps its history in changelog.gz.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog px_changelog_top LIMIT_COUNT 1)
if(NOT px_changelog_top MATCHES "^plixcfg \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog does not start with version ${PROJECT_VERSION}: ${px_changelog_top}")
endif()
px_gzip(${PROJECT_SOURCE_DIR}/debian/changelog gz)
list(APPEND px_compressed ${gz})
# The copyright file: debian/copyright as it is, and the GCC runtime's
# notice after it when the programs carry that runtime.
include(${CMAKE_CURRENT_LIST_DIR}/Notices.cmake)
set(px_copyright ${PROJECT_SOURCE_DIR}/debian/copyright)
if(PX_STATIC_RUNTIME)
  set(px_gcc_notice ${CMAKE_BINARY_DIR}/gcc-runtime.dep5)
  string(REGEX MATCH "^[0-9]+" px_gcc_major ${CMAKE_CXX_COMPILER_VERSION})
  px_gcc_runtime_notice(/usr/share/doc/gcc-${px_gcc_major}-base/copyright ${px_gcc_notice})
  file(READ ${px_copyright} px_text)
  file(READ ${px_gcc_notice} px_gcc_text)
  set(px_copyright ${CMAKE_BINARY_DIR}/copyright)
  file(WRITE ${px_copyright} "${px_text}${px_gcc_text}")
endif()
install(FILES ${gz} ${px_copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(px_compressed_docs ALL DEPENDS ${px_compressed})

if(PX_TESTS_BUILT)
  find_program(PX_GROFF groff)
  find_program(PX_MAN man)
  if(PX_GROFF)
    set(px_man_arg)
    if(PX_MAN)
      set(px_man_arg -DMAN=${PX_MAN})
    endif()
    foreach(page ${PX_MANPAGES})
      get_filename_component(name ${page} NAME)
      add_test(NAME manpage_renders:${name}
               COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DGROFF=${PX_GROFF} ${px_man_arg}
                       -P ${CMAKE_CURRENT_LIST_FILE})
    endforeach()
  else()
    message(STATUS "groff not found: the manual pages are not checked")
  endif()
endif()

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME plixcfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The plixcfg maintainers")
set(CPACK_PACKAGE_CONTACT "The plixcfg maintainers <plixcfg@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
if(CPACK_PACKAGE_CONTACT MATCHES "@localhost>")
  # The old default, still in a build folder's cache: lintian refuses it.
  set(CPACK_PACKAGE_CONTACT "The plixcfg maintainers <plixcfg@example.org>"
      CACHE STRING "Maintainer field of the Debian package" FORCE)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "editor for CONFIG.PX of the Plix User new-user questionnaire door")
# CPack puts the summary in front of this as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "plixcfg is the system operator's full-screen terminal editor for CONFIG.PX,
the binary file that the Plix User new-user questionnaire door of a Remote
Access bulletin-board system reads: the ten questions asked of new callers,
the system paths, flag and security level given to new users, the door's
colours with a preview, and its message areas and origin line. Every change
is written through at once and safely; a start-up backup lets the operator
throw away a whole run. plixconf, beside it, reads and writes the same file
as TOML text, for scripts, version control and many nodes.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
  # cpack would label the package with the build machine's architecture.
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE px_rc)
  if(NOT px_rc EQUAL 0 OR CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "")
    message(FATAL_ERROR "dpkg-architecture knows no Debian architecture for ${CMAKE_LIBRARY_ARCHITECTURE}: "
                        "scripts/deps.sh --package installs it")
  endif()
endif()

set(CPACK_STRIP_FILES ON)

# What dpkg-shlibdeps finds for a build on Debian 12; the package check
# compares the two.
if(PX_STATIC_RUNTIME)
  # The C++ runtime is in the programs.
  set(PX_FALLBACK_DEPENDS "libc6 (>= 2.34), libncursesw6 (>= 6.1), libtinfo6 (>= 6)")
else()
  set(PX_FALLBACK_DEPENDS
      "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libncursesw6 (>= 6.1), libstdc++6 (>= 11), libtinfo6 (>= 6)")
endif()
find_program(PX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PX_DPKG_SHLIBDEPS)
  # The libraries the binary was really linked with, at the versions it needs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${PX_FALLBACK_DEPENDS}")
endif()

include(CPack)

# lintian on the package, built afresh into a folder of its own. Only a
# build with the hardening is what would be shipped.
find_program(PX_LINTIAN lintian)
if(PX_TESTS_BUILT AND PX_LINTIAN AND PX_HARDENED)
  add_test(NAME package_lintian
           COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND}
                   -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
                   -DOUT=${CMAKE_BINARY_DIR}/package-check -DLINTIAN=${PX_LINTIAN}
                   "-DFALLBACK=${PX_FALLBACK_DEPENDS}" -DSHLIBDEPS=${PX_DPKG_SHLIBDEPS}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckPackage.cmake)
  set_tests_properties(package_lintian PROPERTIES LABELS package TIMEOUT 300)
elseif(PX_TESTS_BUILT AND NOT PX_LINTIAN)
  message(STATUS "lintian not found: the package is not checked")
elseif(PX_TESTS_BUILT)
  message(STATUS "Debug or sanitizer build: the package is not checked")
endif()
# The notices it carries, two builds of it, and an install of it: dpkg
# alone, which every Debian system has.
if(PX_TESTS_BUILT AND PX_HARDENED)
  px_notices_test(package_notices deb)
  px_reproducible_test(package_reproducible DEB)
  add_test(NAME package_installs
           COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
                   -DOUT=${CMAKE_BINARY_DIR}/install-check "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstall.cmake)
  set_tests_properties(package_installs PROPERTIES LABELS package TIMEOUT 300)
endif()
