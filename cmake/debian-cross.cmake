# Cross-compiling for another Debian architecture with Debian's cross
# compilers and the target's libraries installed beside the host's
# (scripts/deps.sh --arch ARCH). Included by the architecture's own file,
# which sets PX_TRIPLET, PX_PROCESSOR and PX_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PX_PROCESSOR})
set(CMAKE_C_COMPILER ${PX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PX_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${PX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${PX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The target's .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${PX_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
find_program(PKG_CONFIG_EXECUTABLE ${PX_TRIPLET}-pkg-config)
# The tests run through the emulator. Plain qemu, never with -L: it would take
# the loader from one glibc build and libc.so.6 from the other, and every
# fork()ed child would then spin.
find_program(PX_QEMU_PATH ${PX_QEMU})
if(PX_QEMU_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PX_QEMU_PATH})
endif()
# What scripts/deps.sh installs for this target, for the build's error messages.
set(PX_DEPS_OPTION "--arch ${PX_DEB_ARCH}")
