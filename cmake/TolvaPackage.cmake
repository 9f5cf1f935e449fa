# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --build build --target package` makes a Debian package, tolva_<version>_amd64.deb, that
# installs TOLVA system-wide: the plug-ins where hosts look for them (/usr/lib/vst3, /usr/lib/lv2),
# the standalone app and the tool on the path (/usr/bin/TOLVA, /usr/bin/tolva) and a desktop entry
# for the app with its icon and software-centre entry, the manual pages, the changelog and the
# copyright file. Its dependencies are read off the built binaries.
#
# The package's files are their own install component, "package", left out of a plain
# `cmake --install`, which keeps installing into the home folder (cmake/TolvaInstall.cmake). CPack
# installs only that component, under the prefix /usr.

set (TOLVA_PACKAGE_ARTEFACTS "${CMAKE_BINARY_DIR}/TOLVA_artefacts/$<CONFIG>")

install (DIRECTORY "${TOLVA_PACKAGE_ARTEFACTS}/VST3/TOLVA.vst3" DESTINATION lib/vst3
         USE_SOURCE_PERMISSIONS COMPONENT package EXCLUDE_FROM_ALL)
install (DIRECTORY "${TOLVA_PACKAGE_ARTEFACTS}/LV2/TOLVA.lv2" DESTINATION lib/lv2
         USE_SOURCE_PERMISSIONS COMPONENT package EXCLUDE_FROM_ALL)
install (PROGRAMS "${TOLVA_PACKAGE_ARTEFACTS}/Standalone/TOLVA" DESTINATION bin
         COMPONENT package EXCLUDE_FROM_ALL)

if (TARGET tolva)
    install (TARGETS tolva RUNTIME DESTINATION bin COMPONENT package EXCLUDE_FROM_ALL)
endif()

# The package's binaries are stripped as Debian's own tools strip them. Their symbols stay in the
# build folder: the unstripped binaries there carry the same build IDs, so a crash report from an
# installed TOLVA can be read against them.
foreach (binary IN ITEMS bin/TOLVA bin/tolva lib/vst3/TOLVA.vst3/Contents/x86_64-linux/TOLVA.so
                         lib/lv2/TOLVA.lv2/libTOLVA.so)
    set (strip_flags --remove-section=.comment --remove-section=.note)
    if (binary MATCHES "[.]so$")
        list (APPEND strip_flags --strip-unneeded)
    endif()
    install (CODE "execute_process (COMMAND \"${CMAKE_STRIP}\" ${strip_flags} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${binary}\"
                                    COMMAND_ERROR_IS_FATAL ANY)"
             COMPONENT package EXCLUDE_FROM_ALL)
endforeach()

# What a Debian package carries beside the programs, made at build time in build/package: the
# desktop entry and its icon, the software centre's entry, the manual pages, the changelog and the
# copyright file. The changelog and the release list come from CHANGELOG.md, the manual page of
# the tool from the tool's own help, the icon from the editor's drawing code.
set (TOLVA_MAINTAINER "Quarrin Industries <packages@quarrin.audio>")
set (TOLVA_PACKAGE_SOURCES "${CMAKE_CURRENT_LIST_DIR}/package")
set (TOLVA_PACKAGE_FILES "${CMAKE_BINARY_DIR}/package")
set (TOLVA_CHANGELOG "${CMAKE_SOURCE_DIR}/CHANGELOG.md")
set (TOLVA_ICON_SIZES 48 128 256)
set (TOLVA_APP_ID audio.quarrin.tolva)

# The newest release's date dates the manual pages.
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TOLVA_CHANGELOG}")
file (STRINGS "${TOLVA_CHANGELOG}" tolva_releases REGEX "^## ")
list (GET tolva_releases 0 tolva_newest_release)
if (NOT tolva_newest_release MATCHES "^## ([0-9.]+) \\(([0-9]+)-([0-9]+)-[0-9]+\\)$"
    OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message (FATAL_ERROR "CHANGELOG.md must begin with this release, \"## ${PROJECT_VERSION} (YYYY-MM-DD)\"; "
                         "its newest heading is \"${tolva_newest_release}\"")
endif()
set (tolva_release_year "${CMAKE_MATCH_2}")
set (tolva_release_month_number "${CMAKE_MATCH_3}")
set (tolva_months January February March April May June July August September October November December)
math (EXPR tolva_month_index "${tolva_release_month_number} - 1")
list (GET tolva_months ${tolva_month_index} tolva_month)
set (TOLVA_RELEASE_MONTH "${tolva_month} ${tolva_release_year}")

execute_process (COMMAND dpkg-query --showformat=\${Version} --show juce-modules-source
                 OUTPUT_VARIABLE TOLVA_JUCE_VERSION ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
if (NOT TOLVA_JUCE_VERSION)
    set (TOLVA_JUCE_VERSION "${JUCE_VERSION}")
endif()

# Templates in the formats that have no comments of their own begin with "#" lines (the licence
# identifier, notes for the next developer) that the file made from them leaves out.
function (tolva_configure_package_file template output)
    configure_file ("${template}" "${output}.in" @ONLY)
    file (READ "${output}.in" text)
    string (REGEX REPLACE "\n#[^\n]*" "" text "\n${text}")
    string (REGEX REPLACE "^\n" "" text "${text}")
    file (WRITE "${output}" "${text}")
endfunction()

configure_file ("${TOLVA_PACKAGE_SOURCES}/${TOLVA_APP_ID}.desktop.in" "${TOLVA_PACKAGE_FILES}/${TOLVA_APP_ID}.desktop" @ONLY)
configure_file ("${TOLVA_PACKAGE_SOURCES}/TOLVA.1.in" "${TOLVA_PACKAGE_FILES}/man/TOLVA.1" @ONLY)
tolva_configure_package_file ("${TOLVA_PACKAGE_SOURCES}/copyright.in" "${TOLVA_PACKAGE_FILES}/copyright")

set (tolva_package_outputs)

add_custom_command (
    OUTPUT "${TOLVA_PACKAGE_FILES}/changelog.gz"
    COMMAND sh "${TOLVA_PACKAGE_SOURCES}/from-changelog.sh" debian "${TOLVA_CHANGELOG}" "${PROJECT_VERSION}"
            "${TOLVA_MAINTAINER}" "${TOLVA_PACKAGE_FILES}/changelog"
    COMMAND gzip -9nf "${TOLVA_PACKAGE_FILES}/changelog"
    DEPENDS "${TOLVA_CHANGELOG}" "${TOLVA_PACKAGE_SOURCES}/from-changelog.sh"
    COMMENT "Debian changelog from CHANGELOG.md"
    VERBATIM)
list (APPEND tolva_package_outputs "${TOLVA_PACKAGE_FILES}/changelog.gz")

add_custom_command (
    OUTPUT "${TOLVA_PACKAGE_FILES}/${TOLVA_APP_ID}.metainfo.xml"
    COMMAND sh "${TOLVA_PACKAGE_SOURCES}/from-changelog.sh" appstream "${TOLVA_CHANGELOG}" "${PROJECT_VERSION}"
            "${TOLVA_PACKAGE_SOURCES}/${TOLVA_APP_ID}.metainfo.xml.in" "${TOLVA_PACKAGE_FILES}/${TOLVA_APP_ID}.metainfo.xml"
    DEPENDS "${TOLVA_CHANGELOG}" "${TOLVA_PACKAGE_SOURCES}/from-changelog.sh"
            "${TOLVA_PACKAGE_SOURCES}/${TOLVA_APP_ID}.metainfo.xml.in"
    COMMENT "AppStream metainfo with the releases of CHANGELOG.md"
    VERBATIM)
list (APPEND tolva_package_outputs "${TOLVA_PACKAGE_FILES}/${TOLVA_APP_ID}.metainfo.xml")

add_custom_command (
    OUTPUT "${TOLVA_PACKAGE_FILES}/man/TOLVA.1.gz"
    COMMAND gzip -9nkf "${TOLVA_PACKAGE_FILES}/man/TOLVA.1"
    DEPENDS "${TOLVA_PACKAGE_FILES}/man/TOLVA.1"
    VERBATIM)
list (APPEND tolva_package_outputs "${TOLVA_PACKAGE_FILES}/man/TOLVA.1.gz")

foreach (size IN LISTS TOLVA_ICON_SIZES)
    set (icon "${TOLVA_PACKAGE_FILES}/icons/${size}x${size}/apps/${TOLVA_APP_ID}.png")
    add_custom_command (
        OUTPUT "${icon}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${TOLVA_PACKAGE_FILES}/icons/${size}x${size}/apps"
        COMMAND tolva_make_icon "${icon}" ${size}
        DEPENDS tolva_make_icon
        COMMENT "App icon at ${size} pixels"
        VERBATIM)
    list (APPEND tolva_package_outputs "${icon}")
    install (FILES "${icon}" DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT package EXCLUDE_FROM_ALL)
endforeach()

# The tool's manual page is its --help and --version, which say every command and option there is.
find_program (TOLVA_HELP2MAN help2man)
if (TARGET tolva AND TOLVA_HELP2MAN)
    execute_process (COMMAND date -u -d "${tolva_release_year}-${tolva_release_month_number}-01 12:00" +%s
                     OUTPUT_VARIABLE tolva_release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_custom_command (
        OUTPUT "${TOLVA_PACKAGE_FILES}/man/tolva.1.gz"
        COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${tolva_release_epoch}
                "${TOLVA_HELP2MAN}" --no-info --section=1 --manual "User Commands"
                "--name=render audio through TOLVA and show what a host sees"
                "--output=${TOLVA_PACKAGE_FILES}/man/tolva.1" "$<TARGET_FILE:tolva>"
        COMMAND gzip -9nf "${TOLVA_PACKAGE_FILES}/man/tolva.1"
        DEPENDS tolva
        COMMENT "Manual page tolva(1) from the tool's help"
        VERBATIM)
    list (APPEND tolva_package_outputs "${TOLVA_PACKAGE_FILES}/man/tolva.1.gz")
    install (FILES "${TOLVA_PACKAGE_FILES}/man/tolva.1.gz" DESTINATION share/man/man1 COMPONENT package EXCLUDE_FROM_ALL)
elseif (TARGET tolva)
    message (STATUS "help2man not found: the Debian package cannot be built (scripts/install-deps.sh installs it)")
    install (CODE "message (FATAL_ERROR \"help2man is needed for the manual page of tolva\")"
             COMPONENT package EXCLUDE_FROM_ALL)
endif()

add_custom_target (tolva_package_files ALL DEPENDS ${tolva_package_outputs})

install (FILES "${TOLVA_PACKAGE_FILES}/${TOLVA_APP_ID}.desktop" DESTINATION share/applications
         COMPONENT package EXCLUDE_FROM_ALL)
install (FILES "${TOLVA_PACKAGE_FILES}/${TOLVA_APP_ID}.metainfo.xml" DESTINATION share/metainfo
         COMPONENT package EXCLUDE_FROM_ALL)
install (FILES "${TOLVA_PACKAGE_FILES}/man/TOLVA.1.gz" DESTINATION share/man/man1 COMPONENT package EXCLUDE_FROM_ALL)
install (FILES "${TOLVA_PACKAGE_FILES}/copyright" "${TOLVA_PACKAGE_FILES}/changelog.gz" DESTINATION share/doc/tolva
         COMPONENT package EXCLUDE_FROM_ALL)

set (CPACK_GENERATOR DEB)
set (CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};package;/")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_PACKAGE_NAME tolva)
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_VENDOR "Quarrin Industries")
set (CPACK_PACKAGE_CONTACT "${TOLVA_MAINTAINER}")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo saturation and distortion effect (VST3, LV2, standalone)")
# The extended description as dpkg shows it: lines of at most 80 columns.
string (CONCAT CPACK_PACKAGE_DESCRIPTION
        "TOLVA is a stereo saturation and distortion effect with five models (Tube,\n"
        "Tape, Transistor, Fuzz, Fry), oversampling up to 8x live and 16x for renders,\n"
        "alias suppression, user presets and a latency-compensated dry mix.\n"
        "\n"
        "The package holds the VST3 and LV2 plug-ins, the standalone app TOLVA and\n"
        "the command-line tool tolva, which renders audio files through the plug-in\n"
        "and shows what a host sees.")
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quarrin.audio/plugins/tolva")
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X libraries at run time, where the dependency scan cannot see them: the editor and
# the app need Xlib and Xext, and use the others (cursors, several screens, scaling) when present.
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1, fonts-dejavu-core")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The binaries are built from the JUCE sources (and the VST3 SDK that comes with them) of Debian's
# juce-modules-source, GPL-3 code whose source must go with the package: as Debian asks of a package
# that compiles in another's source, Built-Using names that source package and its exact version.
execute_process (COMMAND dpkg-query --show "--showformat=\${source:Package} (= \${source:Version})" juce-modules-source
                 OUTPUT_VARIABLE CPACK_TOLVA_BUILT_USING ERROR_QUIET RESULT_VARIABLE tolva_built_using_result)
if (NOT tolva_built_using_result EQUAL 0)
    set (CPACK_TOLVA_BUILT_USING "")
endif()
set (CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package/add-built-using.cmake")

include (CPack)
