# Cross-compiles srtsplit and its POSIX tests for macOS on
# CMAKE_SYSTEM_PROCESSOR (x86_64 or aarch64) with zig, whose own macOS
# headers and libraries stand in for Apple's SDK. Nothing built here can run
# on this machine: the build checks that everything compiles and links.
set(CMAKE_SYSTEM_NAME Darwin)

find_program(ZIG_PROGRAM zig REQUIRED)
set(zig_target ${CMAKE_SYSTEM_PROCESSOR}-macos)
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig-compiler ${ZIG_PROGRAM} cc
  ${zig_target})
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig-compiler ${ZIG_PROGRAM}
  c++ ${zig_target})

# The archiver and install_name_tool, which CMake asks for on Apple's
# systems, are LLVM's, of whatever version this machine has.
find_program(LLVM_CONFIG_PROGRAM llvm-config REQUIRED)
execute_process(COMMAND ${LLVM_CONFIG_PROGRAM} --bindir
  OUTPUT_VARIABLE llvm_bindir OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
find_program(CMAKE_AR llvm-ar HINTS ${llvm_bindir} REQUIRED)
find_program(CMAKE_RANLIB llvm-ranlib HINTS ${llvm_bindir} REQUIRED)
find_program(CMAKE_INSTALL_NAME_TOOL llvm-install-name-tool
  HINTS ${llvm_bindir} REQUIRED)

# Nothing of this machine's own headers or libraries fits.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
