# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` puts the plug-ins where Linux hosts look for them and the programs on the
# user's path. Each bundle is removed first, so a re-install never leaves stale files behind.
set (TOLVA_INSTALL_HOME "$ENV{HOME}" CACHE PATH "Home folder the plug-ins and programs are installed into")

set (TOLVA_ARTEFACTS "${CMAKE_BINARY_DIR}/TOLVA_artefacts/$<CONFIG>")

foreach (bundle IN ITEMS "VST3/TOLVA.vst3:.vst3" "LV2/TOLVA.lv2:.lv2")
    string (REPLACE ":" ";" parts "${bundle}")
    list (GET parts 0 source)
    list (GET parts 1 folder)
    get_filename_component (name "${source}" NAME)
    install (CODE "file (REMOVE_RECURSE \"\$ENV{DESTDIR}${TOLVA_INSTALL_HOME}/${folder}/${name}\")")
    install (DIRECTORY "${TOLVA_ARTEFACTS}/${source}" DESTINATION "${TOLVA_INSTALL_HOME}/${folder}"
             USE_SOURCE_PERMISSIONS)
endforeach()

install (PROGRAMS "${TOLVA_ARTEFACTS}/Standalone/TOLVA" DESTINATION "${TOLVA_INSTALL_HOME}/.local/bin")

if (TARGET tolva)
    install (TARGETS tolva RUNTIME DESTINATION "${TOLVA_INSTALL_HOME}/.local/bin")
endif()
