# The notices each shipped artefact owes for the code of others built into
# its programs, and the check that it carries them. Included from
# Packaging.cmake (and PackagingWindows.cmake) after the programs' targets.
#
# One row per library, its fields between " | ": its name; what shows that it is in a program (a
# header it was compiled from, or a static archive a member was linked in
# from, as a regular expression on the path); the zip's file of the notice;
# a text the notice holds. The deb's notices are in its copyright file:
# debian/copyright (which the Debian source package installs as it is), and
# the GCC runtime's paragraph after it when the runtime is linked in.
set(PX_NOTICE_TABLE
  "CLI11 | header:/CLI/[^/]+\\.hpp$ | CLI11.txt | University of Cincinnati"
  "toml++ | header:/toml[+][+]/ | toml++.txt | Mark Gillard"
  # libstdc++ and libgcc (GPL-3 with the GCC Runtime Library Exception 3.1),
  # present only when the C++ runtime is linked statically.
  "GCC runtime | archive:/(libstdc[+][+]|libsupc[+][+]|libgcc_eh|libssp|libssp_nonshared)\\.a$ | gcc-runtime.txt | GCC RUNTIME LIBRARY EXCEPTION"
  "winpthreads | archive:/lib(win)?pthread\\.a$ | mingw-w64.txt | mingw-w64-libraries/winpthreads"
  "mingw-w64 runtime | archive:/x86_64-w64-mingw32/lib/lib[a-z0-9_]+\\.a$ | mingw-w64.txt | mingw-w64-crt"
  "mingw-w64 runtime | archive:/x86_64-w64-mingw32/lib/[a-z0-9_]+\\.o$ | mingw-w64.txt | mingw-w64-crt"
)
# Linked into every program of the system and owing no notice: the C
# library's start-up files and libc_nonshared (LGPL with its exception for
# linking), and GCC's start-up files and helper routines (libgcc.a: the GCC
# Runtime Library Exception lets the result go under any terms).
set(PX_NOTICE_NONE
  "/(S|r|g)?crt[1in]\\.o$|/libc_nonshared\\.a$|/crt(begin|end)[ST]?\\.o$|/libgcc\\.a$|/crtfastmath\\.o$")

# The link map of each shipped program: the check reads what was linked in.
foreach(program plixcfg plixconf)
  target_link_options(${program} PRIVATE "LINKER:-Map=$<TARGET_FILE:${program}>.map")
endforeach()

# Writes the GCC runtime's notice (DEP-5 paragraphs, from the compiler's own
# copyright file) to out, for an artefact whose programs carry the runtime.
function(px_gcc_runtime_notice from out)
  file(READ "${from}" text)
  string(REGEX MATCH "GCC RUNTIME LIBRARY EXCEPTION.*requirements of the license of GCC\\." exception "${text}")
  if(exception STREQUAL "")
    message(FATAL_ERROR "${from} holds no GCC Runtime Library Exception")
  endif()
  string(REGEX REPLACE "\n\n" "\n.\n" exception "${exception}")
  string(REGEX REPLACE "\n" "\n " exception "${exception}")
  file(WRITE "${out}" "
Comment: The programs are linked with GCC's C++ runtime (libstdc++, libgcc)
 built in. It is under the GNU General Public License version 3, whose text
 is in /usr/share/common-licenses/GPL-3, with the GCC Runtime Library
 Exception that follows.
License: GPL-3+ with GCC-exception-3.1
 ${exception}
")
endfunction()

# The notices check of one artefact, run by CTest.
function(px_notices_test name artefact_kind)
  # One row a line: a list would not survive the trip through CTest.
  list(JOIN PX_NOTICE_TABLE "\n" table)
  file(WRITE ${CMAKE_BINARY_DIR}/notice-table.txt "${table}\n")
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DTABLE=${CMAKE_BINARY_DIR}/notice-table.txt "-DNONE=${PX_NOTICE_NONE}"
                   -DMAPS=$<TARGET_FILE:plixcfg>.map\;$<TARGET_FILE:plixconf>.map
                   -DBUILD=${CMAKE_BINARY_DIR} -DNINJA=${CMAKE_MAKE_PROGRAM} -DGENERATOR=${CMAKE_GENERATOR}
                   -DKIND=${artefact_kind} -DCPACK=${CMAKE_CPACK_COMMAND}
                   -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake -DOUT=${CMAKE_BINARY_DIR}/notices-check
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckNotices.cmake)
  set_tests_properties(${name} PROPERTIES LABELS package TIMEOUT 300)
endfunction()

# The reproducibility check of one artefact (cpack generator kind), run by
# CTest: two builds from clean folders, with the time of the last commit.
function(px_reproducible_test name kind)
  set(epoch $ENV{SOURCE_DATE_EPOCH})
  if(NOT epoch)
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch)
    set(epoch 1798000000)
  endif()
  set(toolchain)
  if(CMAKE_TOOLCHAIN_FILE)
    get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    set(toolchain -DTOOLCHAIN=${toolchain})
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DSCRATCH=${CMAKE_BINARY_DIR}/reproducible
                   -DGENERATOR=${CMAKE_GENERATOR} -DMAKE=${CMAKE_MAKE_PROGRAM} -DKIND=${kind} -DEPOCH=${epoch}
                   ${toolchain} -P ${PROJECT_SOURCE_DIR}/cmake/CheckReproducible.cmake)
  set_tests_properties(${name} PROPERTIES LABELS package PROCESSORS 4 TIMEOUT 900)
endfunction()
