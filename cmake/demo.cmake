# Runs the program on the example in a fresh scratch folder, then lists the
# files it made. It runs in a session of its own, away from the terminal, so
# that its key wait ends at once instead of holding up the build.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(COPY_FILE "${EXAMPLE}" "${SCRATCH}/1.srt")

find_program(SETSID setsid)
if(SETSID)
  set(command "${SETSID}" --wait "${PROGRAM}")
else()
  set(command "${PROGRAM}")
endif()
if(CMAKE_HOST_WIN32)
  set(null_device NUL)
else()
  set(null_device /dev/null)
endif()
message(STATUS "Running srtsplit in ${SCRATCH}")
execute_process(COMMAND ${command}
  WORKING_DIRECTORY "${SCRATCH}"
  INPUT_FILE ${null_device}
  RESULT_VARIABLE status)
message(STATUS "Exit status: ${status}")

file(GLOB made RELATIVE "${SCRATCH}" "${SCRATCH}/*.txt")
list(SORT made)
message(STATUS "Files made:")
foreach(name IN LISTS made)
  file(SIZE "${SCRATCH}/${name}" size)
  message(STATUS "  ${name}  ${size} bytes")
endforeach()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "srtsplit failed")
endif()
