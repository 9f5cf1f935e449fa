# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings are on for our own sources only: the framework's translation units are
# compiled inside the same targets, so the flags go on the files, not the target.
function (tolva_enable_warnings target)
    set (files ${ARGN})
    list (FILTER files INCLUDE REGEX "\\.cpp$")
    set_source_files_properties (${files} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Wshadow;-Wnon-virtual-dtor;-Wno-unknown-pragmas")
endfunction()
