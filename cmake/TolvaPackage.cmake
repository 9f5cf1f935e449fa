# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --build build --target package` makes a Debian package, tolva_<version>_amd64.deb, that
# installs TOLVA system-wide: the plug-ins where hosts look for them (/usr/lib/vst3, /usr/lib/lv2),
# the standalone app and the tool on the path (/usr/bin/TOLVA, /usr/bin/tolva) and a desktop entry
# for the app. Its dependencies are read off the built binaries.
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

configure_file ("${CMAKE_CURRENT_LIST_DIR}/audio.quarrin.tolva.desktop.in"
                "${CMAKE_BINARY_DIR}/audio.quarrin.tolva.desktop" @ONLY)
install (FILES "${CMAKE_BINARY_DIR}/audio.quarrin.tolva.desktop" DESTINATION share/applications
         COMPONENT package EXCLUDE_FROM_ALL)

set (CPACK_GENERATOR DEB)
set (CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};package;/")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_PACKAGE_NAME tolva)
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_VENDOR "Quarrin Industries")
set (CPACK_PACKAGE_CONTACT "Quarrin Industries")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo saturation and distortion effect (VST3, LV2, standalone)")
string (CONCAT CPACK_PACKAGE_DESCRIPTION
        "TOLVA is a stereo saturation and distortion effect with five models (Tube, Tape, Transistor, Fuzz, Fry), "
        "oversampling up to 8x live and 16x for renders, and a latency-compensated dry mix. The package holds the "
        "VST3 and LV2 plug-ins, the standalone app TOLVA and the command-line tool tolva, which renders audio "
        "files through the plug-in and shows what a host sees.")
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X libraries at run time, where the dependency scan cannot see them: the editor and
# the app need Xlib and Xext, and use the others (cursors, several screens, scaling) when present.
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1, fonts-dejavu-core")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include (CPack)
