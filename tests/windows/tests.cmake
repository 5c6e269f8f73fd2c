# The tests of the Windows build, cross-compiled and run under Wine. Included
# from tests/CMakeLists.txt. One process per test executable: each start of a
# program under Wine costs about a second.
set(PX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
if(NOT EXISTS ${PX_GTEST_SOURCE_DIR}/CMakeLists.txt)
  if(PX_TESTS_MODE STREQUAL "AUTO")
    message(STATUS "Tests skipped: GoogleTest sources not found (scripts/deps.sh --windows installs them)")
    return()
  endif()
  message(FATAL_ERROR "PX_TESTS=ON, but GoogleTest sources not found in ${PX_GTEST_SOURCE_DIR}")
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "PX_TESTS=ON, but wine64 not found: scripts/deps.sh --windows installs it")
endif()
set(PX_TESTS_BUILT ON PARENT_SCOPE)
enable_testing()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${PX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

# The Wine prefix lives in the build folder, made once by the first test.
set(PX_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
get_filename_component(px_wine_dir ${CMAKE_CROSSCOMPILING_EMULATOR} DIRECTORY)
find_program(PX_WINESERVER NAMES wineserver64 wineserver PATHS ${px_wine_dir} NO_DEFAULT_PATH)
if(NOT PX_WINESERVER)
  find_program(PX_WINESERVER wineserver REQUIRED)
endif()
set(PX_WINE_ENV WINEPREFIX=${PX_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
set(px_wine_script ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_session.sh)
add_test(NAME wine_prefix
         COMMAND sh ${px_wine_script} start ${CMAKE_CROSSCOMPILING_EMULATOR} ${PX_WINESERVER} ${PX_WINEPREFIX})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 600 LABELS windows)
add_test(NAME wine_server_stop
         COMMAND sh ${px_wine_script} stop ${CMAKE_CROSSCOMPILING_EMULATOR} ${PX_WINESERVER} ${PX_WINEPREFIX})
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine LABELS windows)

function(px_wine_test name)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${PX_WINE_ENV}"
                                          TIMEOUT 300 LABELS windows)
endfunction()

# The unit tests whose code builds for Windows: not the terminal's, the
# pty's or those of the POSIX files layer, which have Windows ones of their own.
set(PX_PORTABLE_TESTS
    change_list click colours config console_keys fields form help keyboard messages pick_menu picture
    plixconf_text prompts questionnaire_view questions safe_text screen status_line system temporary_names
    word_wrap)
# Cases that hold only on POSIX: a file system that tells CONFIG.PX from
# config.px, and write permission bits on folders and files (the Windows
# table in windows/win_files_test.cpp covers the read-only file).
set(px_filter_config
    --gtest_filter=-ConfigTest.ALowerCaseFileIsTheFileAndKeepsItsName:ConfigTest.AnEntryWeMayNotWriteIsNeverReplaced:ConfigTest.AFolderWeMayNotWriteInIsSavedInPlace)
add_library(px_windows_test_shim STATIC ${CMAKE_CURRENT_SOURCE_DIR}/windows/posix_shim.cpp)
target_link_libraries(px_windows_test_shim PUBLIC GTest::gtest)
set(px_shim_flag "SHELL:-include ${CMAKE_CURRENT_SOURCE_DIR}/windows/posix_shim.h")
foreach(test ${PX_PORTABLE_TESTS})
  set(name ${test}_test)
  add_executable(${name} unit/${name}.cpp unit/test_support.cpp)
  target_include_directories(${name} PRIVATE unit)
  target_compile_options(${name} PRIVATE ${px_shim_flag})
  # The TOML project's conformance files, as Wine's drive Z: shows the host.
  target_compile_definitions(${name} PRIVATE PX_TOML_TEST_DIR="Z:${PROJECT_SOURCE_DIR}/../shared/toml-test")
  target_link_libraries(${name} PRIVATE px_shell px_terminal px_plixconf px_console_keys px_test_support
                                        px_windows_test_shim GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} ${px_filter_${test}})
  px_wine_test(${name})
endforeach()

# The Windows files layer and console.
file(GLOB PX_WINDOWS_TESTS CONFIGURE_DEPENDS windows/*_test.cpp)
foreach(src ${PX_WINDOWS_TESTS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src} unit/test_support.cpp)
  target_include_directories(${name} PRIVATE unit)
  target_compile_options(${name} PRIVATE ${px_shim_flag})
  target_link_libraries(${name} PRIVATE px_shell px_terminal px_plixconf px_test_support px_windows_test_shim
                                        GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  px_wine_test(${name})
endforeach()

# End to end: the programs in a Wine console inside tmux, driven from Linux.
add_executable(console_probe windows/console_probe.cpp)
# Resizes the console of a program it starts, or crashes it, and says what it saw.
add_executable(console_helper windows/console_helper.cpp)
target_link_options(console_helper PRIVATE -municode)
# The console device against the API; it needs a console, so the driver runs it in tmux.
add_executable(console_device_check windows/console_device_check.cpp)
target_link_libraries(console_device_check PRIVATE px_terminal GTest::gtest_main)
target_link_options(console_probe PRIVATE -municode)
find_program(PX_TMUX tmux)
find_program(PX_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(PX_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "A Linux build of the same sources, whose main menu the Windows one is compared with")
if(PX_TMUX AND PX_PYTHON3)
  foreach(case menu_matches_linux editing_keys_match_linux origin_saved_then_n_restores help console_size plixconf console_device
           fatal_report_matches_linux
           console_resize crash_restores_code_page)
    add_test(NAME wine_e2e_${case}
             COMMAND ${PX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_e2e.py ${case}
                     --wine ${CMAKE_CROSSCOMPILING_EMULATOR} --plixcfg $<TARGET_FILE:plixcfg>
                     --probe $<TARGET_FILE:console_probe> --plixconf $<TARGET_FILE:plixconf> --device-check $<TARGET_FILE:console_device_check>
                     --helper $<TARGET_FILE:console_helper> --linux ${PX_LINUX_BUILD}/plixcfg)
    px_wine_test(wine_e2e_${case})
    set_property(TEST wine_e2e_${case} APPEND PROPERTY LABELS e2e)
    set_property(TEST wine_e2e_${case} PROPERTY SKIP_RETURN_CODE 77)
  endforeach()
elseif(PX_TESTS_MODE STREQUAL "ON")
  message(FATAL_ERROR "PX_TESTS=ON, but tmux or python3 not found: scripts/deps.sh --windows installs them")
endif()

# The zip, the version resources and --help, as a Windows sysop meets them.
if(PX_PYTHON3)
  add_test(NAME windows_package
           COMMAND ${PX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/windows/package_check.py --version ${PROJECT_VERSION}
                   --windres ${CMAKE_RC_COMPILER} --cpack ${CMAKE_CPACK_COMMAND} --build ${CMAKE_BINARY_DIR}
                   --wine ${CMAKE_CROSSCOMPILING_EMULATOR})
  px_wine_test(windows_package)
endif()
