# SPDX-License-Identifier: GPL-3.0-or-later
# Executables that use the product's code link the plug-in's shared-code target: they see the
# same framework headers and configuration and reuse its compiled JUCE instead of building their own.
function (tolva_link_shared_code target)
    target_link_libraries (${target} PRIVATE TOLVA)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:TOLVA,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:TOLVA,COMPILE_DEFINITIONS>)
endfunction()
