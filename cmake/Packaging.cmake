# Installing the manual page, the Debian package, and a check that the page
# stays clean. Included from the top-level CMakeLists.txt after the targets,
# the install rules and enable_testing().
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

set(PX_MANPAGE ${PROJECT_SOURCE_DIR}/doc/plixcfg.1)
install(FILES ${PX_MANPAGE} ${PROJECT_SOURCE_DIR}/doc/plixconf.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(PX_TESTS)
  find_program(PX_GROFF groff)
  find_program(PX_MAN man)
  if(PX_GROFF)
    set(px_man_arg)
    if(PX_MAN)
      set(px_man_arg -DMAN=${PX_MAN})
    endif()
    add_test(NAME manpage_renders
             COMMAND ${CMAKE_COMMAND} -DPAGE=${PX_MANPAGE} -DGROFF=${PX_GROFF} ${px_man_arg}
                     -P ${CMAKE_CURRENT_LIST_FILE})
    add_test(NAME plixconf_manpage_renders
             COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/doc/plixconf.1 -DGROFF=${PX_GROFF} ${px_man_arg}
                     -P ${CMAKE_CURRENT_LIST_FILE})
  else()
    message(STATUS "groff not found: the manual page is not checked")
  endif()
endif()

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME plixcfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The plixcfg maintainers")
set(CPACK_PACKAGE_CONTACT "The plixcfg maintainers <plixcfg@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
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

find_program(PX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PX_DPKG_SHLIBDEPS)
  # The libraries the binary was really linked with, at the versions it needs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What dpkg-shlibdeps finds for a build on Debian 12.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libncursesw6 (>= 6.1), libstdc++6 (>= 11), libtinfo6 (>= 6)")
endif()

include(CPack)
