# 64-bit Arm (Raspberry Pi OS 64-bit, Debian arm64), tests under qemu-aarch64:
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/arm64.cmake -DPX_TESTS=ON
set(PX_DEB_ARCH arm64)
set(PX_TRIPLET aarch64-linux-gnu)
set(PX_PROCESSOR aarch64)
set(PX_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
