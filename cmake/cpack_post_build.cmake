# Run by cpack once it has made its packages. CPack dates their members by
# SOURCE_DATE_EPOCH, but it packs files in the order the file system lists
# them, dates zip members in local time, and gives the members of a .deb
# and of a tarball the builder's umask; the usual tools set those right here.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
find_program(STRIP_NONDETERMINISM strip-nondeterminism)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.(zip|deb)$")
    if(NOT STRIP_NONDETERMINISM)
      message(WARNING "No strip-nondeterminism: ${package} is left as "
        "CPack made it")
      continue()
    endif()
    # A zip's members sorted and dated by the epoch in UTC; those of the
    # .deb, an ar archive, owned by root with modes 644 or 755.
    if(package MATCHES "\\.zip$")
      set(type zip)
    else()
      set(type ar --normalizers=+ar)
    endif()
    execute_process(
      COMMAND ${STRIP_NONDETERMINISM} --type ${type} --timestamp ${epoch}
        ${package}
      COMMAND_ERROR_IS_FATAL ANY)
  elseif(package MATCHES "\\.tar\\.gz$")
    find_program(TAR_PROGRAM NAMES gtar tar)
    find_program(GZIP_PROGRAM gzip)
    set(sorts FALSE)
    if(TAR_PROGRAM AND GZIP_PROGRAM)
      execute_process(COMMAND ${TAR_PROGRAM} --sort=name --version
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(sorts TRUE)
      endif()
    endif()
    if(NOT sorts)
      message(WARNING "No GNU tar or no gzip: ${package} is left as CPack "
        "made it, its members in no set order")
      continue()
    endif()
    # Packed again by GNU tar: sorted, dated, owned by root, and with the
    # modes that a umask of 022 gives.
    set(unpacked ${package}.unpacked)
    file(REMOVE_RECURSE ${unpacked})
    file(MAKE_DIRECTORY ${unpacked})
    file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${unpacked})
    file(GLOB top RELATIVE ${unpacked} ${unpacked}/*)
    execute_process(
      COMMAND ${TAR_PROGRAM} --create --file=- --format=gnu --sort=name
        --mtime=@${epoch} --owner=0 --group=0 --numeric-owner
        --mode=u+rwX,go=rX ${top}
      COMMAND ${GZIP_PROGRAM} -9 -n
      WORKING_DIRECTORY ${unpacked}
      OUTPUT_FILE ${package}.sorted
      COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${package}.sorted ${package})
    file(REMOVE_RECURSE ${unpacked})
  endif()
endforeach()
