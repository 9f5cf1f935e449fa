# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's JUCE leaves out the bundled zlib, libpng and libjpeg: the system's are linked instead.
pkg_check_modules (TOLVA_SYS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)

add_library (tolva_system_libraries INTERFACE)
target_link_libraries (tolva_system_libraries INTERFACE PkgConfig::TOLVA_SYS)
