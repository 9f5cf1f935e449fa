# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack after it has made the package (CPACK_POST_BUILD_SCRIPTS). CPack writes no Built-Using
# field, so the package is taken apart, the field goes in before Description, and it is put together
# again as dpkg-deb makes packages, every file owned by root.
if (NOT CPACK_TOLVA_BUILT_USING)
    return()
endif()

foreach (deb IN LISTS CPACK_PACKAGE_FILES)
    if (NOT deb MATCHES "[.]deb$")
        continue()
    endif()

    set (tree "${CPACK_TOPLEVEL_DIRECTORY}/built-using")
    file (REMOVE_RECURSE "${tree}")
    execute_process (COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

    file (READ "${tree}/DEBIAN/control" control)
    if (NOT control MATCHES "\nBuilt-Using:")
        string (REPLACE "\nDescription:" "\nBuilt-Using: ${CPACK_TOLVA_BUILT_USING}\nDescription:" control "${control}")
        file (WRITE "${tree}/DEBIAN/control" "${control}")
    endif()

    execute_process (COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${deb}"
                     OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file (REMOVE_RECURSE "${tree}")
endforeach()
