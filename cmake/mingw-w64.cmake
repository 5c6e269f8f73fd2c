# Cross-compiling for 64-bit Windows with mingw-w64, the tests run under Wine.
# The posix thread model: the win32 one has no std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# What scripts/deps.sh installs for this target, for the build's error messages.
set(PX_DEPS_OPTION --windows)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's /usr/bin/wine wants the 32-bit parts; wine64 alone runs a 64-bit program.
find_program(PX_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT PX_WINE64)
  find_program(PX_WINE64 wine64)
endif()
if(PX_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PX_WINE64})
endif()
