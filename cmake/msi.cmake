# Run by cpack after cpack_post_build.cmake: makes the Windows installer,
# srtsplit-VERSION-win64.msi, beside the zip and from the zip's own files,
# so that both hold the same bytes. CPack has no generator for it; wixl,
# Debian's package of that name, builds it from packaging/srtsplit.wxs.in.
#
# wixl stamps the time of the build and a random revision id in the
# summary information, and its cabinet keeps the files' times. So the files
# are dated by SOURCE_DATE_EPOCH, wixl runs with its clock stopped there,
# and the revision id is derived from the version and the files.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: the installer's dates "
    "would be today's")
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "-win64\\.zip$")
    continue()
  endif()
  # Each tool with the Debian package that brings it.
  foreach(tool_package wixl:wixl msibuild:msitools faketime:faketime
      touch:coreutils)
    string(REPLACE ":" ";" tool_package ${tool_package})
    list(GET tool_package 0 tool)
    list(GET tool_package 1 debian_package)
    string(TOUPPER ${tool} variable)
    find_program(${variable}_PROGRAM ${tool})
    if(NOT ${variable}_PROGRAM)
      message(FATAL_ERROR "No ${tool}: the installer needs it; on Debian, "
        "apt-get install ${debian_package}")
    endif()
  endforeach()

  # cpack copies the packages to their folder after this script; the
  # installer goes there itself.
  get_filename_component(top ${package} NAME_WLE)
  set(msi ${CPACK_PACKAGE_DIRECTORY}/${top}.msi)
  set(files ${package}.msi-files)
  file(REMOVE_RECURSE ${files})
  file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${files})
  # wixl takes the files' paths relative to the folder of its input.
  file(COPY ${CPACK_SRTSPLIT_WXS} DESTINATION ${files})
  file(GLOB members ${files}/${top}/*)
  execute_process(COMMAND ${TOUCH_PROGRAM} -d @${epoch} ${members}
    COMMAND_ERROR_IS_FATAL ANY)

  # The clock stopped at the epoch, in UTC, as is the cabinet's reading of
  # the files' times; the files' times themselves read as they are.
  string(TIMESTAMP clock "%Y-%m-%d %H:%M:%S" UTC)
  set(stopped_clock ${CMAKE_COMMAND} -E env TZ=UTC NO_FAKE_STAT=1
    ${FAKETIME_PROGRAM} -f "${clock}")
  file(REMOVE ${msi})
  execute_process(
    COMMAND ${stopped_clock} ${WIXL_PROGRAM} --arch x64
      --define SourceDir=${top} --output ${msi} srtsplit.wxs
    WORKING_DIRECTORY ${files}
    COMMAND_ERROR_IS_FATAL ANY)

  # The revision id, Windows Installer's package code, names this package:
  # the same for the same files of the same version, made from the same
  # installer source by the same wixl, another for any change. Two packages
  # with one code would be taken for one, and the cached one used.
  file(SHA256 ${package} files_hash)
  file(SHA256 ${CPACK_SRTSPLIT_WXS} source_hash)
  execute_process(COMMAND ${WIXL_PROGRAM} --version
    OUTPUT_VARIABLE wixl_version OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  if(wixl_version STREQUAL "")
    message(FATAL_ERROR "wixl --version said nothing: the installer's "
      "package code would not change with wixl")
  endif()
  string(UUID revision NAMESPACE ${CPACK_SRTSPLIT_MSI_UPGRADE_CODE}
    NAME "Package ${CPACK_PACKAGE_VERSION} ${files_hash} ${source_hash} wixl ${wixl_version}"
    TYPE SHA1 UPPER)
  execute_process(
    COMMAND ${stopped_clock} ${MSIBUILD_PROGRAM} ${msi}
      -s "srtsplit ${CPACK_PACKAGE_VERSION}" "${CPACK_PACKAGE_VENDOR}"
      "x64;1033" "{${revision}}"
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${files})
  message(STATUS "Windows installer: ${msi} generated.")
endforeach()
