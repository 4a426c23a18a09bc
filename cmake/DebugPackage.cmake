# Run by CPack once it has made the packages: the -dbgsym package CPack 3.25
# makes beside the .deb lists its files in md5sums by the build machine's
# paths and carries no documents. It is made again here from its own files
# with those mended, as Debian's policy asks of a debug package.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "-dbgsym_.*\\.ddeb$")
        continue()
    endif()

    set(work "${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-repack")
    file(REMOVE_RECURSE "${work}")
    execute_process(COMMAND dpkg-deb -R "${package}" "${work}" COMMAND_ERROR_IS_FATAL ANY)

    # Its documents are the main package's, as Debian's own debug packages
    # have them.
    file(MAKE_DIRECTORY "${work}/usr/share/doc")
    file(CREATE_LINK tarnwick "${work}/usr/share/doc/tarnwick-dbgsym" SYMBOLIC)

    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${work}" "${work}/usr/lib/*")
    list(SORT files)
    set(sums "")
    foreach(file IN LISTS files)
        file(MD5 "${work}/${file}" sum)
        string(APPEND sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE "${work}/DEBIAN/md5sums" "${sums}")

    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${work}" "${package}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${work}")
endforeach()
