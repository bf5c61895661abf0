# Cross-builds srtsplit for Linux on 64-bit ARM with Debian's
# g++-aarch64-linux-gnu and runs it, and the tests, under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu's -L finds the ARM dynamic loader where the cross compiler's packages
# put it. The loader must also take the libraries from there: where Debian's
# multiarch ARM libraries are installed too (the arm64 package needs them),
# it would otherwise find those first, of another glibc release than itself,
# and a fork then hangs. The program builds without qemu.
find_program(QEMU_AARCH64_PROGRAM qemu-aarch64)
if(QEMU_AARCH64_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${QEMU_AARCH64_PROGRAM} -L ${CMAKE_FIND_ROOT_PATH}
    -E LD_LIBRARY_PATH=${CMAKE_FIND_ROOT_PATH}/lib)
endif()
