# 32-bit Arm with hardware floating point (the 32-bit Raspberry Pi OS image,
# Debian armhf), tests under qemu-arm:
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake -DPX_TESTS=ON
set(PX_DEB_ARCH armhf)
set(PX_TRIPLET arm-linux-gnueabihf)
set(PX_PROCESSOR arm)
set(PX_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
